#include "netsource/core/CScannerHttpSession.h"

#include <climits>
#include <cstring>

#include "netsource/core/CScanSessionOwner.h"
#include "platform/base/CodePage.h"
#include "platform/base/SystemInfo.h"
#include "platform/base/WinError.h"
#include "platform/mfc/CHttpConnection.h"
#include "platform/mfc/CHttpFile.h"
#include "platform/mfc/CInternetException.h"
#include "platform/sync/sync.h"

namespace {

constexpr std::size_t kMaxLineBytes = 4096;
constexpr std::size_t kMaxKeyBytes = 256;
constexpr int kReadyNow = 0;
constexpr int kReadyStopping = 2;

/// Decimal integer with an optional sign; text after the digits is ignored, no digits read 0, and
/// values beyond the int range are clamped.
int parseInt(const std::string& text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    long long value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        value = value * 10 + (text[i++] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        value = INT_MAX;
    return static_cast<int>(value);
}

/// A whole decimal number with an optional sign and nothing else; false for text that is not one
/// or a value beyond the int range.
bool parseStrictInt(const std::string& text, int* value) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    if (i == text.size())
        return false;
    long long v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        v = v * 10 + (text[i] - '0');
        if (v > static_cast<long long>(INT_MAX) + 1)
            return false;
    }
    v = negative ? -v : v;
    if (v > INT_MAX || v < INT_MIN)
        return false;
    *value = static_cast<int>(v);
    return true;
}

/// A count or size from the server: negative values read 0.
unsigned parseCount(const std::string& text) {
    const int v = parseInt(text);
    return v < 0 ? 0u : static_cast<unsigned>(v);
}

/// A byte count from the server, read as parseInt reads it; false for a count no answer can hold:
/// below 0 or beyond the int range.
bool parseByteCount(const std::string& text, unsigned* count) {
    std::size_t i = 0;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;
    unsigned long long value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        value = value * 10 + static_cast<unsigned>(text[i++] - '0');
        if (value > static_cast<unsigned long long>(INT_MAX))
            return false;
    }
    if (negative && value != 0)
        return false;
    *count = static_cast<unsigned>(value);
    return true;
}

void appendField(std::string& body, const char* name, const std::string& encodedValue) {
    body += '&';
    body += name;
    body += '=';
    body += encodedValue;
}

} // namespace

CScannerHttpSession::CScannerHttpSession(CScanSessionOwner* owner, LPCSTR userAgent, LPCSTR proxy)
    : CHttpSessionThread(userAgent, proxy), m_pOwner(owner) {
    m_strHeaders = GetRequestHeaders();
}

std::string CScannerHttpSession::RequestHeaders(const std::string& language) {
    return "Content-Type: application/x-www-form-urlencoded\r\nPragma: no-cache\r\nX-QVRN-Language: " +
           language + "\r\n";
}

std::string CScannerHttpSession::GetRequestHeaders() const {
    std::string language;
    if (!m_pOwner || !m_pOwner->LoadString(kLanguageString, &language) || language.empty())
        language = "Japanese";
    return RequestHeaders(language);
}

std::string CScannerHttpSession::UrlEncode(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    auto encode = [&](unsigned char c) {
        out += '%';
        out += hex[c >> 4];
        out += hex[c & 15];
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (IsDBCSLeadByte(c) && i + 1 < text.size()) {
            encode(c);
            encode(static_cast<unsigned char>(text[++i]));
        } else if (c <= 0x20 || c >= 0x7F || c == '%' || c == '&' || c == '=' || c == '+') {
            encode(c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string CScannerHttpSession::ToUtf8(const std::string& text) {
    if (text.empty())
        return {};
    const int length = static_cast<int>(text.size());
    const int wide = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (wide <= 0)
        return {};
    std::u16string utf16(static_cast<std::size_t>(wide), u'\0');
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), length, utf16.data(), wide) != wide)
        return {};
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), wide, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return {};
    std::string out(static_cast<std::size_t>(bytes), '\0');
    if (WideCharToMultiByte(CP_UTF8, 0, utf16.data(), wide, out.data(), bytes, nullptr, nullptr) != bytes)
        return {};
    return out;
}

std::string CScannerHttpSession::GetClientId() {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    std::string id;
    if (GetVersionExA(&info)) {
        switch (info.dwPlatformId) {
        case VER_PLATFORM_WIN32s:
            id = "Win32s";
            break;
        case VER_PLATFORM_WIN32_WINDOWS:
            id = info.dwMinorVersion != 0 ? "Win98" : "Win95";
            break;
        case VER_PLATFORM_WIN32_NT:
            id = "WinNT";
            break;
        default:
            break;
        }
        char numbers[64];
        std::snprintf(numbers, sizeof numbers, "(%d.%d.%d)", static_cast<int>(info.dwMajorVersion),
                      static_cast<int>(info.dwMinorVersion), static_cast<int>(info.dwBuildNumber));
        id += std::string(info.szCSDVersion, strnlen(info.szCSDVersion, sizeof info.szCSDVersion)) + numbers;
    } else {
        id = "Windows";
    }
    return "2-" + id;
}

std::string CScannerHttpSession::BeginJobBody(const CBeginJobFields& f) {
    std::string body = "X_PROTOCOL=140&X_COMMAND=BEGIN_JOB";
    appendField(body, "X_CLIENT", UrlEncode(f.client));
    appendField(body, "X_USERNAME", UrlEncode(ToUtf8(f.userName)));
    appendField(body, "X_PASSWORD", UrlEncode(f.password));
    appendField(body, "X_PAPER_PLACE", std::to_string(f.paperPlace));
    appendField(body, "X_IIT_NAME", UrlEncode(f.iitName));
    appendField(body, "X_AUTH_MODE", f.authMode ? "true" : "false");
    appendField(body, "X_AUTH_ID", UrlEncode(f.authId));
    appendField(body, "X_SCAN_FACE", std::to_string(f.paperPlace != 0 ? f.scanFace : 0));
    appendField(body, "X_COLOR_MODE", std::to_string(f.colorMode));
    appendField(body, "X_RESOLUTION", std::to_string(f.resolution));
    appendField(body, "X_INPUTMEDIUMSIZE", std::to_string(f.inputMediumSize));
    appendField(body, "X_IMAGE_WIDTH", std::to_string(f.imageWidth));
    appendField(body, "X_IMAGE_HEIGHT", std::to_string(f.imageHeight));
    appendField(body, "X_INPUTMEDIUMMIX", std::to_string(f.inputMediumMix));
    appendField(body, "X_BRIGHTNESS", std::to_string(f.brightness));
    appendField(body, "X_CONTRAST", std::to_string(f.contrast));
    appendField(body, "X_SATURATION", std::to_string(f.saturation));
    appendField(body, "X_SHARPNESS", std::to_string(f.sharpness));
    appendField(body, "X_ENABLEBACKGROUNDELIMINATION", std::to_string(f.enableBackground));
    appendField(body, "X_BLEEDTHROUGHREMOVAL", std::to_string(f.bleedthroughRemoval));
    appendField(body, "X_PHOTOGRAPHS", std::to_string(f.photographs));
    appendField(body, "X_IMAGE_MODE", std::to_string(f.imageMode));
    appendField(body, "X_ISOTROPIC", std::to_string(f.isotropic));
    appendField(body, "X_EDGEERASE", std::to_string(f.edgeErase));
    appendField(body, "X_OUTPUTMEDIUMSIZE", std::to_string(f.outputMediumSize));
    body += '&'; // the body ends with "&", as servers expect
    return body;
}

std::string CScannerHttpSession::FormatInts(const std::string& format, int first, int second) {
    std::string out;
    int used = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 'd') {
            out += std::to_string(used == 0 ? first : second);
            ++used;
            ++i;
        } else if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

bool CScannerHttpSession::Cancelled() const {
    return m_pOwner && m_pOwner->IsCancelled();
}

bool CScannerHttpSession::AskAgain(CScanSessionOwner::AskReason reason) {
    ++m_nAsked;
    if (m_pOwner != nullptr)
        return m_pOwner->AskAgain(reason, m_dwRetryPauseMs, m_nAsked);
    // Without an owner the default bound holds as well.
    if (CScanSessionOwner::AskedEnough(m_nAsked))
        return false;
    SleepEx(m_dwRetryPauseMs, FALSE);
    return true;
}

void CScannerHttpSession::ShowStatus(bool show) {
    std::string text;
    if (show && m_nYResult != 0 && m_pOwner) {
        std::string s;
        if (m_nYResult > 0 && m_pOwner->LoadString(static_cast<unsigned>(m_nYResult), &s)) {
            text = s.substr(0, s.find('\n'));
        } else if (m_nYResult == -1 && m_nYStatus == -195 && m_pOwner->LoadString(24, &s)) {
            text = FormatInts(s, m_nYResult, m_nYStatus);
        } else if (m_pOwner->LoadString(22, &s)) {
            text = FormatInts(s, m_nYResult, m_nYStatus);
        }
    }
    if (m_pOwner)
        m_pOwner->SetStatusLine(text);
}

void CScannerHttpSession::EndCommand(bool keepRequest) {
    if (!keepRequest)
        CloseRequest();
    m_bCommandRunning = false;
}

void CScannerHttpSession::AbortCommand() {
    CloseRequest();
    m_bCommandRunning = false;
}

bool CScannerHttpSession::ReadByte(char* c) {
    if (m_pAnswerBytes != nullptr) {
        if (m_nAnswerOffset >= m_pAnswerBytes->size())
            return false;
        *c = (*m_pAnswerBytes)[m_nAnswerOffset++];
        return true;
    }
    CHttpFile* file = GetRequest();
    return file != nullptr && file->Read(c, 1) == 1;
}

bool CScannerHttpSession::ReadLine(std::string* line) {
    const CHttpFile::LineEnd end =
        CHttpFile::ReadLine([this](char* c) { return ReadByte(c); }, *line, kMaxLineBytes);
    m_bLineEnded = end == CHttpFile::LineEnd::LineFeed;
    m_bLineOverlong = end == CHttpFile::LineEnd::Overlong;
    return end != CHttpFile::LineEnd::Nothing && !m_bLineOverlong;
}

void CScannerHttpSession::ApplyCommon(const std::string& key, const std::string& value) {
    if (key == "Y_RESULT")
        m_nYResult = parseInt(value);
    else if (key == "Y_STATUS")
        m_nYStatus = parseInt(value);
    else if (key == "Y_RECOVER")
        m_nYRecover = parseInt(value);
}

bool CScannerHttpSession::ParseLines(Command command, Answer* answer) {
    std::string line;
    unsigned nextName = 1;
    while (ReadLine(&line)) {
        // Every line ends with a line feed: a last line without one was cut off (a number in it may
        // have lost digits), so the answer as a whole cannot be trusted.
        answer->cutOff = !m_bLineEnded;
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        if (key == "Y_RESULT" || key == "Y_STATUS" || key == "Y_RECOVER")
            answer->keySeen = true;
        ApplyCommon(key, value);
        switch (command) {
        case Command::IitList:
            if (key == "Y_IIT_NAME_" + std::to_string(nextName)) {
                answer->names.push_back(value);
                ++nextName;
            }
            break;
        case Command::BeginJob:
            if (key == "Y_SESSION") {
                // Every later request names the job by this number: one no request can carry (below
                // 0 or beyond the int range) would name another job, so the answer is malformed. The
                // text is kept as written (a line cut off may have lost digits): the job it opened
                // is ended under it.
                answer->sessionSeen = m_bLineEnded;
                answer->sessionText = m_bLineEnded ? value : std::string();
                unsigned session = 0;
                if (parseByteCount(value, &session))
                    answer->session = static_cast<int>(session);
                else
                    answer->malformed = true;
            } else if (key == "Y_SCAN_AUTHENTIC")
                answer->scanAuthentic = parseInt(value);
            break;
        case Command::ReadyBeginJob:
            if (key == "Y_READY")
                ReadReady(value, answer);
            break;
        case Command::ReadyScanPage:
            if (key == "Y_READY")
                ReadReady(value, answer);
            else if (key == "Y_PIXEL_WIDTH")
                answer->width = parseCount(value);
            else if (key == "Y_PIXEL_HEIGHT")
                answer->height = parseCount(value);
            break;
        case Command::BeginGetImage:
            if (key == "Y_ROWBYTES") {
                answer->keySeen = true;
                if (!parseByteCount(value, &answer->rowBytes))
                    answer->malformed = true;
            }
            break;
        default:
            break;
        }
    }
    if (m_bLineOverlong)
        answer->malformed = true; // no line of an answer is this long
    return true;
}

void CScannerHttpSession::ReadReady(const std::string& value, Answer* answer) {
    // The protocol's states are 0 (ready), 1 (not ready yet) and 2 (stopping). Any other value,
    // one that is no number or one no int holds, is no state at all: taken as "not ready" it would
    // have the job ask for ever, so the answer is malformed.
    answer->readySeen = true;
    if (!parseStrictInt(value, &answer->ready) || answer->ready < kReadyNow || answer->ready > kReadyStopping)
        answer->malformed = true;
}

bool CScannerHttpSession::ParseImageHeader(Answer* answer) {
    if (m_pAnswerBytes == nullptr && GetRequest() == nullptr)
        return false;
    for (;;) {
        // The key: bytes up to "="; a line without one is skipped.
        std::string key;
        char c;
        bool end = false;
        for (;;) {
            if (!ReadByte(&c)) {
                end = true;
                break;
            }
            if (c == '=')
                break;
            if (c == '\n') {
                key.clear();
                continue;
            }
            if (key.size() >= kMaxKeyBytes)
                return true; // no key is this long: not an answer
            key += c;
        }
        if (end)
            return true;
        if (key == "Y_IMAGE_DATA") {
            answer->imageReached = true;
            return true;
        }
        std::string value;
        if (!ReadLine(&value)) {
            if (m_bLineOverlong)
                answer->malformed = true; // no value of an answer is this long
            return true;
        }
        ApplyCommon(key, value);
        if (key == "Y_DATA_BYTE") {
            if (!parseByteCount(value, &answer->dataBytes))
                answer->malformed = true;
            answer->dataBytesSeen = true;
        }
    }
}

bool CScannerHttpSession::Poll(Command command, const std::string& body, DWORD* status, Answer* answer) {
    *status = 0;
    if (!m_bCommandRunning) {
        SetAnswerPrefix(kMaxAnswerBytes, command == Command::GetImage ? "Y_IMAGE_DATA=" : "");
        m_bCommandRunning = true;
        m_bEndedByCancel = false;
        m_bRetriesRanOut = false;
        m_nAsked = 0;
        m_strBody = body;
        m_nYResult = m_nYStatus = m_nYRecover = 0;
        DWORD started = 0;
        Request(CHttpConnection::HTTP_VERB_POST, kCgiPath, &started, m_strBody.c_str(), m_strHeaders.c_str());
        return true;
    }

    DWORD http = 0;
    if (!Request(CHttpConnection::HTTP_VERB_POST, kCgiPath, &http, m_strBody.c_str(), m_strHeaders.c_str())) {
        EndCommand(false); // a transport failure: never retried
        return false;
    }
    if (http == 0)
        return true; // still running
    if (http != 200) {
        *status = http;
        EndCommand(false);
        return false;
    }

    m_nYResult = m_nYStatus = m_nYRecover = 0;
    // The request thread has read the answer (up to the image data for GET_IMAGE): parsing never
    // waits on the network.
    m_pAnswerBytes = &AnswerText();
    m_nAnswerOffset = 0;
    answer->parsed = true;
    if (command == Command::GetImage)
        ParseImageHeader(answer);
    else
        ParseLines(command, answer);
    m_pAnswerBytes = nullptr;
    m_nAnswerOffset = 0;
    // A readiness question answered without a refusal must say the state: an answer without it
    // (an empty body included) is no answer, not a "not ready".
    const bool readyMissing = (command == Command::ReadyBeginJob || command == Command::ReadyScanPage) &&
                              m_nYResult == 0 && !answer->readySeen;
    // Likewise an answer to the image's start without a single key of the protocol (a page of some
    // other program, an empty body) is no answer, not a page of unknown size.
    const bool imageStartMissing = command == Command::BeginGetImage && !answer->keySeen;
    if (AnswerOverlong() || answer->cutOff || answer->malformed || readyMissing || imageStartMissing) {
        // An answer longer than the protocol carries, one cut inside a line, one with a byte
        // count or state no answer can hold, or one without the state asked for, is malformed.
        SetLastError(ERROR_HTTP_INVALID_SERVER_RESPONSE);
        if (command == Command::GetImage)
            ClearStatus();
        EndCommand(false);
        return false;
    }

    auto restart = [&] {
        CloseRequest();
        DWORD started = 0;
        Request(CHttpConnection::HTTP_VERB_POST, kCgiPath, &started, m_strBody.c_str(), m_strHeaders.c_str());
        return true;
    };
    auto cancelled = [&] {
        m_bEndedByCancel = true;
        *status = 200;
        if (command == Command::GetImage)
            ClearStatus();
        EndCommand(false);
        return false;
    };

    if (command == Command::GetImage && m_nYResult == 0) {
        if (answer->dataBytesSeen && answer->dataBytes == 0) {
            // No data yet: asked again by the owner's retry rule, unless the user has given up or
            // the server has had its asks (a server restarted in the middle of a page never has data).
            const bool again = AskAgain(CScanSessionOwner::AskReason::NoImageData);
            if (Cancelled())
                return cancelled();
            if (again)
                return restart();
            m_bRetriesRanOut = true;
            *status = 200;
            ClearStatus();
            EndCommand(false);
            return false;
        }
        ClearStatus();
        if (!answer->imageReached) {
            SetLastError(ERROR_HTTP_INVALID_SERVER_RESPONSE);
            EndCommand(false);
            return false;
        }
        *status = 200;
        EndCommand(true); // the image bytes follow on the open answer
        return true;
    }

    if (m_nYResult == 0) {
        *status = 200;
        EndCommand(false);
        return true;
    }

    *status = 200;
    const bool listWithoutRecovery = command == Command::IitList && m_nYRecover == 0;
    if (!listWithoutRecovery)
        ShowStatus(true);
    // The end of the feeder's stack (with recovery or not) is never asked again.
    const bool mayRecover =
        m_nYRecover != 0 && !(command == Command::ReadyScanPage && m_nYResult == kFeederEmpty);
    if (mayRecover) {
        const bool again = AskAgain(CScanSessionOwner::AskReason::Refused);
        if (Cancelled())
            return cancelled();
        if (again) {
            *status = 0;
            return restart();
        }
        // No command is asked for ever: once the rule says no more, it fails as the refusal it
        // is, with its codes.
        m_bRetriesRanOut = true;
    }
    // A refusal without recovery is not asked again: it fails at once, with no pause before it.
    if (command == Command::GetImage)
        ClearStatus();
    EndCommand(false);
    return false;
}

bool CScannerHttpSession::GetIitList(std::vector<std::string>* names, DWORD* status) {
    Answer answer;
    const bool ok = Poll(Command::IitList, "X_PROTOCOL=140&X_COMMAND=GET_IIT_LIST", status, &answer);
    if (*status == 200)
        *names = answer.names; // each parsed answer gives the whole list afresh
    return ok;
}

bool CScannerHttpSession::BeginJob(const CBeginJobFields& fields, int* session, int* scanAuthentic,
                                   DWORD* status) {
    Answer answer;
    if (!m_bCommandRunning) {
        m_bSessionOpened = false;
        m_strOpenedSession.clear();
    }
    const bool ok =
        Poll(Command::BeginJob, m_bCommandRunning ? std::string() : BeginJobBody(fields), status, &answer);
    // Each answer read says afresh whether it opened a job (a refusal asked again may be followed
    // by one that does).
    if (answer.parsed) {
        m_bSessionOpened = answer.sessionSeen && m_nYResult == 0;
        m_strOpenedSession = m_bSessionOpened ? answer.sessionText : std::string();
    }
    if (*status == 200) {
        *session = answer.session;
        *scanAuthentic = answer.scanAuthentic;
    }
    return ok;
}

bool CScannerHttpSession::ReadyBeginJob(int session, int* ready, DWORD* status) {
    Answer answer;
    const bool ok = Poll(Command::ReadyBeginJob,
                         "X_PROTOCOL=140&X_COMMAND=READY_BEGIN_JOB&X_SESSION=" + std::to_string(session),
                         status, &answer);
    if (*status == 200)
        *ready = answer.ready;
    return ok;
}

bool CScannerHttpSession::ReadyScanPage(int session, int* ready, unsigned* width, unsigned* height,
                                        DWORD* status) {
    Answer answer;
    const bool ok =
        Poll(Command::ReadyScanPage,
             "X_PROTOCOL=140&X_COMMAND=READY_SCANPAGE&X_SESSION=" + std::to_string(session), status, &answer);
    if (*status == 200) {
        *ready = answer.ready;
        *width = answer.width;
        *height = answer.height;
    }
    return ok;
}

bool CScannerHttpSession::BeginGetImage(int session, unsigned* pageBytes, DWORD* status) {
    Answer answer;
    const bool ok = Poll(Command::BeginGetImage,
                         "X_PROTOCOL=140&X_COMMAND=BEGIN_GET_IMAGE&X_SESSION=" + std::to_string(session),
                         status, &answer);
    if (*status == 200)
        *pageBytes = answer.rowBytes;
    return ok;
}

bool CScannerHttpSession::GetImage(int session, int plane, unsigned startByte, unsigned requiredBytes,
                                   unsigned* dataBytes, DWORD* status) {
    Answer answer;
    const bool ok =
        Poll(Command::GetImage,
             "X_PROTOCOL=140&X_COMMAND=GET_IMAGE&X_SESSION=" + std::to_string(session) +
                 "&X_PLANE=" + std::to_string(plane) + "&X_START_BYTE=" + std::to_string(startByte) +
                 "&X_REQUIRE_BYTE=" + std::to_string(requiredBytes),
             status, &answer);
    if (*status == 200 && answer.imageReached)
        *dataBytes = answer.dataBytes;
    return ok;
}

bool CScannerHttpSession::OpenedSession(std::string* text) const {
    if (!m_bSessionOpened)
        return false;
    *text = m_strOpenedSession;
    return true;
}

bool CScannerHttpSession::SendCommand(LPCSTR command, const std::string& session, DWORD* status) {
    Answer answer;
    return Poll(Command::Plain,
                std::string("X_PROTOCOL=140&X_COMMAND=") + (command ? command : "") +
                    "&X_SESSION=" + UrlEncode(session),
                status, &answer);
}
