#pragma once
// Runs the scan-server answer parsers of CScannerHttpSession over bytes held in memory, as they run
// over an open request: the unit tests and the fuzz target feed answers without a server.

#include <cstddef>
#include <string>
#include <vector>

#include "netsource/core/CScannerHttpSession.h"

class CScannerHttpSessionTestHook {
public:
    /// The commands whose answers are parsed, in the order `Parse` numbers them.
    enum Kind { IitList, BeginJob, ReadyBeginJob, ReadyScanPage, BeginGetImage, GetImage, Plain, KindCount };

    struct Result {
        bool parsed = false; ///< what the parser answered
        std::vector<std::string> names;
        int session = -1, scanAuthentic = 0, ready = -1;
        unsigned width = 0, height = 0, rowBytes = 0, dataBytes = 0;
        bool dataBytesSeen = false, imageReached = false;
        bool cutOff = false;    ///< the last line of a text answer had no line feed
        bool malformed = false; ///< a byte count below 0 or beyond the int range
        int yResult = 0, yStatus = 0, yRecover = 0;
        std::size_t consumed = 0; ///< answer bytes the parser read
    };

    /// Parses `bytes` as the answer to `kind` (GetImage: the header lines up to the image data).
    static Result Parse(CScannerHttpSession& session, Kind kind, const std::string& bytes) {
        using Command = CScannerHttpSession::Command;
        static const Command kCommands[] = {
            Command::IitList,       Command::BeginJob, Command::ReadyBeginJob, Command::ReadyScanPage,
            Command::BeginGetImage, Command::GetImage, Command::Plain};
        const Command command = kCommands[kind];
        session.m_pAnswerBytes = &bytes;
        session.m_nAnswerOffset = 0;
        session.m_nYResult = session.m_nYStatus = session.m_nYRecover = 0;
        CScannerHttpSession::Answer answer;
        Result r;
        r.parsed = command == Command::GetImage ? session.ParseImageHeader(&answer)
                                                : session.ParseLines(command, &answer);
        r.consumed = session.m_nAnswerOffset;
        session.m_pAnswerBytes = nullptr;
        session.m_nAnswerOffset = 0;
        r.names = answer.names;
        r.session = answer.session;
        r.scanAuthentic = answer.scanAuthentic;
        r.ready = answer.ready;
        r.width = answer.width;
        r.height = answer.height;
        r.rowBytes = answer.rowBytes;
        r.dataBytes = answer.dataBytes;
        r.dataBytesSeen = answer.dataBytesSeen;
        r.imageReached = answer.imageReached;
        r.cutOff = answer.cutOff;
        r.malformed = answer.malformed;
        r.yResult = session.YResult();
        r.yStatus = session.YStatus();
        r.yRecover = session.YRecover();
        return r;
    }
};
