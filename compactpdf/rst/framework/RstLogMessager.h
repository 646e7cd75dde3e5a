#pragma once

#include "compactpdf/rst/framework/RstMessager.h"

#include <iosfwd>

/// Writes each report as three lines to a stream (standard error unless a test gives another):
///   "address = <source pointer>", "status  = <status>", "message = <message>",
/// each ended by std::endl so that the lines are out before an observer raises the status.
class RstLogMessager : public RstMessager {
public:
    RstLogMessager();

    /// Writes to out instead of standard error; out must outlive the messager.
    explicit RstLogMessager(std::ostream& out);

    void report(const void* source, int32_t& status, const std::string& message) override;

    /// Allocates a new log messager over standard error; on allocation failure reports -1
    /// "RstLogMessager::create()" and answers null. The caller owns the result.
    static RstLogMessager* create();
    /// The same over out, which must outlive the messager.
    static RstLogMessager* create(std::ostream& out);

private:
    std::ostream* m_out;
};
