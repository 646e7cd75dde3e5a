/*
 * Reads, edits and writes an ini file as a list of raw lines. load fills the lines and notes the
 * line end and byte order mark, which save puts back; in between, queries and edits parse the
 * lines afresh on each call, so no index can go stale. Access to a single section starts with
 * findSection, whose span holds only until lines are added or removed. unquote and storedValue are
 * a pair: an escape added to one needs its counterpart in the other.
 */
#include "platform/files/IniDocument.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <string_view>

namespace {

std::string_view trim(std::string_view s) {
    size_t b = 0;
    while (b < s.size() && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    size_t e = s.size();
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t'))
        --e;
    return s.substr(b, e - b);
}

// The lengths are compared first because the views need not be 0-terminated and strncasecmp needs
// a common bound.
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

enum class LineKind { Blank, Comment, Section, Entry, Other };

// The views point into the parsed line and are void once that line is changed or moved.
struct ParsedLine {
    LineKind kind;
    std::string_view name;  // section name or key
    std::string_view value; // entry value (raw, trimmed)
};

ParsedLine parse(std::string_view raw) {
    std::string_view line = trim(raw);
    if (line.empty())
        return {LineKind::Blank, {}, {}};
    // Only ';' opens a comment, so "#x=1" is an entry with the key "#x".
    if (line[0] == ';')
        return {LineKind::Comment, {}, {}};
    if (line[0] == '[') {
        // Text behind the bracket is ignored, and without a bracket the rest of the line is the
        // name: "[ Main ] x" and "[Main" both give "Main".
        size_t close = line.find(']');
        std::string_view name = close == std::string_view::npos ? line.substr(1) : line.substr(1, close - 1);
        return {LineKind::Section, trim(name), {}};
    }
    // The first '=' divides, so "k = a=b" gives the key "k" and the value "a=b".
    size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return {LineKind::Entry, line, {}};
    return {LineKind::Entry, trim(line.substr(0, eq)), trim(line.substr(eq + 1))};
}

bool enclosedInQuotes(std::string_view v) {
    return v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front();
}

std::string unquote(std::string_view v) {
    size_t zero = v.find('\0');
    if (zero != std::string_view::npos)
        v = trim(v.substr(0, zero));
    if (!enclosedInQuotes(v))
        return std::string(v);
    const bool escaped = v.front() == '"';
    v = v.substr(1, v.size() - 2);
    if (!escaped)
        return std::string(v);
    // The escapes of IniDocument::storedValue; any other backslash stays as it is.
    std::string out;
    out.reserve(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        const char next = i + 1 < v.size() ? v[i + 1] : '\0';
        // Taking both characters at once keeps an escaped backslash from joining the next letter:
        // \\n in the file becomes a backslash and an n, not a line break.
        if (v[i] == '\\' && (next == '\\' || next == 'n' || next == 'r')) {
            out += next == 'n' ? '\n' : next == 'r' ? '\r' : '\\';
            ++i;
        } else {
            out += v[i];
        }
    }
    return out;
}

} // namespace

IniDocument::LoadResult IniDocument::load(const std::string& nativePath) {
    // Reset first, so that a document used again is empty when the file is missing, unreadable or
    // too large.
    lines_.clear();
    lineEnd_ = "\n";
    byteOrderMark_ = false;
    int fd = open(nativePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? LoadResult::Missing : LoadResult::Unreadable;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return LoadResult::Unreadable;
    }
    if (static_cast<size_t>(st.st_size) > kMaxBytes) {
        close(fd);
        return LoadResult::TooLarge;
    }
    std::string text;
    text.reserve(static_cast<size_t>(st.st_size));
    char buffer[8192];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
        // Checked again while reading, since the file may grow after fstat; exactly kMaxBytes is
        // still accepted.
        if (text.size() > kMaxBytes)
            break;
    }
    close(fd);
    if (text.size() > kMaxBytes)
        return LoadResult::TooLarge;
    std::string_view rest(text);
    // With the mark left on, a first line "[Main]" would not start with '[' and its section would
    // be missed.
    if (rest.substr(0, 3) == "\xEF\xBB\xBF") {
        byteOrderMark_ = true;
        rest.remove_prefix(3);
    }
    bool sawCrLf = false;
    while (!rest.empty()) {
        size_t nl = rest.find('\n');
        std::string_view line = nl == std::string_view::npos ? rest : rest.substr(0, nl);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
            sawCrLf = true;
        }
        lines_.emplace_back(line);
        if (nl == std::string_view::npos)
            break;
        rest.remove_prefix(nl + 1);
    }
    // One CRLF line is enough for save to end every line with CRLF.
    if (sawCrLf)
        lineEnd_ = "\r\n";
    return LoadResult::Loaded;
}

bool IniDocument::save(const std::string& path) const {
    // Through a symbolic link the file it names is replaced, never the link itself.
    std::string nativePath = path;
    // realpath fails for a file not there yet; the path is then used as given.
    if (char* resolved = realpath(path.c_str(), nullptr)) {
        nativePath = resolved;
        std::free(resolved);
    }
    std::string text = byteOrderMark_ ? "\xEF\xBB\xBF" : "";
    for (const std::string& line : lines_)
        text += line + lineEnd_;
    struct stat st;
    mode_t mode = stat(nativePath.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0666;
    // The same folder means the same file system, which rename needs; the process id keeps two
    // processes from sharing a temporary file.
    std::string temporary = nativePath + ".~" + std::to_string(getpid());
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // close and unlink may overwrite errno, which the caller is to read.
            int e = errno;
            close(fd);
            unlink(temporary.c_str());
            errno = e;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    fchmod(fd, mode);
    // A late write error can surface in close, so the target is replaced only after close
    // succeeded.
    if (close(fd) != 0 || rename(temporary.c_str(), nativePath.c_str()) != 0) {
        int e = errno;
        unlink(temporary.c_str());
        errno = e;
        return false;
    }
    return true;
}

// Lines before the first header belong to no section. For "[A]", "x=1", "", "[B]" the span of A is
// {0, 3}: it takes in the blank line and ends at the next header.
std::optional<IniDocument::Span> IniDocument::findSection(const std::string& section) const {
    for (size_t i = 0; i < lines_.size(); ++i) {
        ParsedLine p = parse(lines_[i]);
        if (p.kind != LineKind::Section || !sameName(p.name, section))
            continue;
        size_t end = i + 1;
        while (end < lines_.size() && parse(lines_[end]).kind != LineKind::Section)
            ++end;
        return Span{i, end};
    }
    return std::nullopt;
}

std::optional<std::string> IniDocument::value(const std::string& section, const std::string& key) const {
    auto span = findSection(section);
    if (!span)
        return std::nullopt;
    std::string_view wanted = trim(key);
    for (size_t i = span->header + 1; i < span->end; ++i) {
        ParsedLine p = parse(lines_[i]);
        if (p.kind == LineKind::Entry && sameName(p.name, wanted))
            return unquote(p.value);
    }
    return std::nullopt;
}

std::vector<std::string> IniDocument::sectionNames() const {
    std::vector<std::string> names;
    for (const std::string& line : lines_) {
        ParsedLine p = parse(line);
        if (p.kind != LineKind::Section)
            continue;
        bool seen = false;
        for (const std::string& n : names)
            seen = seen || sameName(n, p.name);
        if (!seen)
            names.emplace_back(p.name);
    }
    return names;
}

std::optional<std::vector<std::string>> IniDocument::keys(const std::string& section) const {
    auto span = findSection(section);
    if (!span)
        return std::nullopt;
    // A section without entries gives an empty list, not nullopt; a key written twice appears
    // twice.
    std::vector<std::string> result;
    for (size_t i = span->header + 1; i < span->end; ++i) {
        ParsedLine p = parse(lines_[i]);
        if (p.kind == LineKind::Entry)
            result.emplace_back(p.name);
    }
    return result;
}

std::optional<std::vector<std::string>> IniDocument::entries(const std::string& section) const {
    auto span = findSection(section);
    if (!span)
        return std::nullopt;
    std::vector<std::string> result;
    for (size_t i = span->header + 1; i < span->end; ++i) {
        ParsedLine p = parse(lines_[i]);
        // The whole line is given, quotes and escapes included, so the list fits replaceSection,
        // which inserts its lines verbatim.
        if (p.kind == LineKind::Entry)
            result.emplace_back(trim(lines_[i]));
    }
    return result;
}

std::string IniDocument::storedValue(const std::string& value) {
    // Without a line break or enclosing quotes the value is written plain, so the backslash in
    // C:\new stays single.
    if (value.find_first_of("\r\n") == std::string::npos && !enclosedInQuotes(trim(value)))
        return value;
    // A value of a, line break, b\c is written as "a\nb\\c". Quote marks inside need no escape,
    // since unquote takes off only the outer pair.
    std::string out = "\"";
    for (char c : value) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out + "\"";
}

void IniDocument::appendSection(const std::string& section) {
    // A blank line is added only where none is, so gaps do not pile up; an empty document starts
    // with the header.
    if (!lines_.empty() && !trim(lines_.back()).empty())
        lines_.emplace_back();
    lines_.push_back("[" + section + "]");
}

void IniDocument::set(const std::string& section, const std::string& key, const std::string& value) {
    const std::string stored = storedValue(value);
    std::string entry = std::string(trim(key)) + "=" + stored;
    auto span = findSection(section);
    if (!span) {
        appendSection(section);
        lines_.push_back(entry);
        return;
    }
    // Starts at the header, so an empty section gets its entry right below it. Comments move the
    // mark too, blank lines do not: adding y=2 to "[A]", "x=1", "", "[B]" inserts at index 2,
    // before the gap.
    size_t lastEntry = span->header;
    for (size_t i = span->header + 1; i < span->end; ++i) {
        ParsedLine p = parse(lines_[i]);
        if (p.kind == LineKind::Blank)
            continue;
        if (p.kind == LineKind::Entry && sameName(p.name, trim(key))) {
            // The right side is built before the assignment, which overwrites the text that p.name
            // points into.
            lines_[i] = std::string(p.name) + "=" + stored; // the key keeps its spelling in the file
            return;
        }
        lastEntry = i;
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(lastEntry + 1), entry);
}

bool IniDocument::removeKey(const std::string& section, const std::string& key) {
    auto span = findSection(section);
    if (!span)
        return false;
    bool removed = false;
    // Runs backwards, so that an erase does not shift lines still to be visited. With header 0 and
    // end 3, i takes 2 and 1 and stops short of the header.
    for (size_t i = span->end; i-- > span->header + 1;) {
        ParsedLine p = parse(lines_[i]);
        if (p.kind == LineKind::Entry && sameName(p.name, trim(key))) {
            lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
            removed = true;
        }
    }
    return removed;
}

bool IniDocument::removeSection(const std::string& section) {
    auto span = findSection(section);
    if (!span)
        return false;
    // Comments and blank lines of the section go too. A second section of that name stays and
    // becomes the one findSection finds.
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(span->header),
                 lines_.begin() + static_cast<std::ptrdiff_t>(span->end));
    return true;
}

void IniDocument::replaceSection(const std::string& section, const std::vector<std::string>& entries) {
    auto span = findSection(section);
    if (!span) {
        appendSection(section);
        lines_.insert(lines_.end(), entries.begin(), entries.end());
        return;
    }
    // Keep the blank lines that separate this section from the next one.
    size_t keepFrom = span->end;
    // For "[A]", "x=1", "", "[B]" keepFrom falls from 3 to 2, so only index 1 is replaced and the
    // blank line stays.
    while (keepFrom > span->header + 1 && trim(lines_[keepFrom - 1]).empty())
        --keepFrom;
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(span->header + 1),
                 lines_.begin() + static_cast<std::ptrdiff_t>(keepFrom));
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(span->header + 1), entries.begin(),
                  entries.end());
}
