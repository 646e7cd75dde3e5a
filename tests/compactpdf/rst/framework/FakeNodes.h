#pragma once

// Small nodes for the framework tests: they count their constructions and destructions and log the order
// in which they are destroyed.

#include "compactpdf/rst/framework/RstCompose.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstProcess.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/framework/RstWrite.h"

#include <cstring>
#include <string>
#include <vector>

struct NodeTracker {
    int constructed = 0;
    int destroyed = 0;
    std::vector<std::string> destroyedOrder;
    // Zero once every tracked node made so far has been destroyed; a positive value points to a
    // leaked or still held node.
    int alive() const { return constructed - destroyed; }
};

// How a fake node behaves when initiated.
enum class InitiateMode { Succeed, AnswerFalse, Throw };

// Mixed in as the last base of each fake, so it is destroyed before the framework base. A node
// therefore logs its name before anything that the framework base's destructor lets go of.
class TrackedNode {
public:
    TrackedNode(NodeTracker& tracker, std::string name) : m_tracker(tracker), m_name(std::move(name)) {
        ++m_tracker.constructed;
    }
    ~TrackedNode() {
        ++m_tracker.destroyed;
        m_tracker.destroyedOrder.push_back(m_name);
    }
    // The call is counted before the mode is looked at, so a failing initiation counts too. Throw
    // relies on the environment's observer to raise the status; if report() returns, the answer is
    // false.
    bool initiateAs(InitiateMode mode) {
        ++initiateCalls;
        if (mode == InitiateMode::Throw) {
            RstEnvironment::instance()->report(nullptr, INVALID_DATA, m_name + "::initiate()");
        }
        return mode == InitiateMode::Succeed;
    }
    int initiateCalls = 0;

private:
    // Held by reference and used in the destructor, so a tracker that dies first would be written
    // to after its end.
    NodeTracker& m_tracker;
    std::string m_name;
};

// A raw 8-bit gray source of `lines` lines of `width` pixels; line i is filled with the byte i.
class FakeReader : public RstRead, public TrackedNode {
public:
    FakeReader(NodeTracker& tracker, std::string name, int lines, int width = 4,
               InitiateMode mode = InitiateMode::Succeed)
        : TrackedNode(tracker, std::move(name)), m_lines(lines), m_width(width), m_mode(mode) {}

    void header(RstHeader& out) override {
        out = RstHeader();
        out.width = m_width;
        out.height = m_lines;
        out.bits_per_sample = 8;
        out.samples_per_pixel = 1;
    }
    bool initiate() override { return initiateAs(m_mode); }
    int read(uint8_t* line) override {
        if (m_next >= m_lines) {
            return 0;
        }
        std::memset(line, m_next, static_cast<size_t>(m_width));
        ++m_next;
        return m_width;
    }
    void reset() override { m_next = 0; }

private:
    int m_lines;
    int m_width;
    InitiateMode m_mode;
    int m_next = 0;
};

// Passes its source's lines on, adding 1 to every byte.
class FakeProcess : public RstProcess, public TrackedNode {
public:
    FakeProcess(NodeTracker& tracker, std::string name, RstRead* source, InitiateMode mode)
        : RstProcess(source), TrackedNode(tracker, std::move(name)), m_mode(mode) {}

    void header(RstHeader& out) override { source()->header(out); }
    bool initiate() override { return initiateAs(m_mode); }
    // Works in the caller's buffer on the n bytes the source answered, so nothing is touched at
    // the end. A byte of 255 wraps to 0.
    int read(uint8_t* line) override {
        const int n = source()->read(line);
        for (int i = 0; i < n; ++i) {
            ++line[i];
        }
        return n;
    }
    void reset() override { source()->reset(); }

private:
    InitiateMode m_mode;
};

// Reads two sources in turn: all lines of the first, then those of the second.
class FakeCompose : public RstCompose, public TrackedNode {
public:
    FakeCompose(NodeTracker& tracker, std::string name, RstRead* first, RstRead* second)
        : TrackedNode(tracker, std::move(name)), m_first(first), m_second(second) {
        // Both sources are registered with the base class; the member pointers serve this class's
        // own reading.
        add_source(first);
        add_source(second);
    }
    void header(RstHeader& out) override { m_first->header(out); }
    int read(uint8_t* line) override {
        // The first source is asked on every call, even after its end, so it must go on answering
        // 0 there, as FakeReader does.
        const int n = m_first->read(line);
        return n > 0 ? n : m_second->read(line);
    }
    void reset() override {
        // Resetting one alone would repeat the first source's lines and then carry on wherever the
        // second had stopped.
        m_first->reset();
        m_second->reset();
    }

private:
    RstRead* m_first;
    RstRead* m_second;
};

// Pulls one line per write and keeps what it got.
class FakeWriter : public RstWrite, public TrackedNode {
public:
    FakeWriter(NodeTracker& tracker, std::string name, RstRead* source)
        : RstWrite(source), TrackedNode(tracker, std::move(name)), m_source(source) {}

    bool write() override {
        std::vector<uint8_t> line(static_cast<size_t>(m_source->line_bytes()));
        const int n = m_source->read(line.data());
        if (n <= 0) {
            return false;
        }
        // One byte stands for the whole line, because FakeReader fills a line with a single value.
        // Reading line[0] is sound here since n is positive.
        firstBytes.push_back(line[0]);
        return true;
    }
    std::vector<uint8_t> firstBytes;

private:
    RstRead* m_source;
};

// A factory that follows the creation protocol, with a switch for where it fails.
enum class FactoryFailure { None, CheckFails, InitiateAnswersFalse, InitiateThrows };

inline FakeProcess* createFakeProcess(NodeTracker& tracker, RstRead* source, FactoryFailure failure,
                                      const char* name = "process") {
    // Made before any check, so that each way out, by null or by exception, runs the guard's
    // destructor.
    RstCreateGuard guard(source);
    if (failure == FactoryFailure::CheckFails) {
        // With an observer that throws, control leaves here; the null below is the answer when the
        // report returns.
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, "FakeProcess::create()");
        return nullptr;
    }
    const InitiateMode mode = failure == FactoryFailure::InitiateAnswersFalse ? InitiateMode::AnswerFalse
                              : failure == FactoryFailure::InitiateThrows     ? InitiateMode::Throw
                                                                              : InitiateMode::Succeed;
    return rst_create_end(new FakeProcess(tracker, name, source, mode), guard);
}
