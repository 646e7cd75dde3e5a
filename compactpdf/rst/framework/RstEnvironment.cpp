#include "compactpdf/rst/framework/RstEnvironment.h"

#include "compactpdf/rst/framework/RstGlobalMutex.h"
#include "compactpdf/rst/framework/RstMutexLock.h"
#include "compactpdf/rst/framework/RstTeardownScope.h"

#include <utility>

namespace {

RstGlobalMutex& environmentMutex() {
    static RstGlobalMutex mutex;
    return mutex;
}

RstEnvironment* g_environment = nullptr;

} // namespace

RstEnvironment::RstEnvironment()
    : m_observer(std::make_shared<RstObserver>()), m_messager(std::make_shared<RstMessager>()) {
    m_formatEnabled.fill(true);
}

RstEnvironment* RstEnvironment::instance() {
    RstMutexLock lock(environmentMutex());
    if (g_environment == nullptr) {
        g_environment = new RstEnvironment();
    }
    return g_environment;
}

void RstEnvironment::release_instance() {
    RstEnvironment* environment = nullptr;
    {
        RstMutexLock lock(environmentMutex());
        environment = g_environment;
        g_environment = nullptr;
    }
    delete environment;
}

int32_t RstEnvironment::report(const void* source, int32_t status, const std::string& message) {
    // Take shares of the installed objects so that set_observer/set_messager on another thread cannot
    // delete them under us; the mutex is not held while they run (an observer throws, a messager may
    // report in turn).
    std::shared_ptr<RstMessager> messager;
    std::shared_ptr<RstObserver> observer;
    {
        RstMutexLock lock(environmentMutex());
        messager = m_messager;
        observer = m_observer;
    }
    if (messager) {
        messager->report(source, status, message);
    }
    m_lastStatus.store(status);
    // Inside a teardown (a destructor, an end pass) the failure is recorded but not raised.
    if (status <= 0 && observer && !RstTeardownScope::active()) {
        observer->notify(source, status, message);
    }
    return status;
}

void RstEnvironment::set_observer(RstObserver* observer) {
    std::shared_ptr<RstObserver> incoming(observer);
    {
        RstMutexLock lock(environmentMutex());
        std::swap(m_observer, incoming);
    }
    // incoming now holds the previous observer; it is deleted here unless a report still uses it.
}

void RstEnvironment::set_messager(RstMessager* messager) {
    std::shared_ptr<RstMessager> incoming(messager);
    {
        RstMutexLock lock(environmentMutex());
        std::swap(m_messager, incoming);
    }
}

int32_t RstEnvironment::exchange_status(int32_t newStatus) {
    RstMutexLock lock(environmentMutex());
    return m_lastStatus.exchange(newStatus);
}

bool RstEnvironment::format_enabled(int index) const {
    if (index < 0 || index >= kFormatFlagCount) {
        return false;
    }
    return m_formatEnabled[static_cast<size_t>(index)];
}
