#include "compactpdf/rst/framework/RstLogMessager.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <iostream>
#include <new>

RstLogMessager::RstLogMessager() : m_out(&std::cerr) {}

RstLogMessager::RstLogMessager(std::ostream& out) : m_out(&out) {}

void RstLogMessager::report(const void* source, int32_t& status, const std::string& message) {
    std::ostream& out = *m_out;
    out << "address = " << source << std::endl;
    out << "status  = " << status << std::endl;
    out << "message = " << message << std::endl;
}

RstLogMessager* RstLogMessager::create(std::ostream& out) {
    RstLogMessager* messager = new (std::nothrow) RstLogMessager(out);
    if (messager == nullptr) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, "RstLogMessager::create()");
    }
    return messager;
}

RstLogMessager* RstLogMessager::create() {
    RstLogMessager* messager = new (std::nothrow) RstLogMessager();
    if (messager == nullptr) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, "RstLogMessager::create()");
    }
    return messager;
}
