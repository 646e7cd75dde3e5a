#pragma once
// One ini file held as its lines, so that a write changes only the line it must and keeps
// comments, order and spacing. Sections and keys compare without regard to ASCII case;
// the first section and the first key of a name win, as Windows reads them.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

class IniDocument {
public:
    enum class LoadResult { Loaded, Missing, Unreadable, TooLarge };

    /// Reads a file (native path). A missing file, one that cannot be read and one larger
    /// than kMaxBytes all give an empty document; the result tells which.
    LoadResult load(const std::string& nativePath);
    /// Writes the document through a temporary file in the same folder renamed over the
    /// target, so that a failed write never leaves half a file. False with errno on failure.
    bool save(const std::string& nativePath) const;

    /// The value of a key: trimmed, with one pair of enclosing quotes removed, and ended at
    /// a 0 byte should the file hold one; inside double quotes the escapes of storedValue are
    /// turned back. Absent section or key: nullopt. A line without '=' is a key with an empty
    /// value.
    std::optional<std::string> value(const std::string& section, const std::string& key) const;
    /// Section names in file order, each once.
    std::vector<std::string> sectionNames() const;
    /// Key names of the first section of that name, in file order; nullopt when absent.
    std::optional<std::vector<std::string>> keys(const std::string& section) const;
    /// The section's entry lines (trimmed, comments and blank lines left out); nullopt when absent.
    std::optional<std::vector<std::string>> entries(const std::string& section) const;

    /// Replaces the key's line in place (the key keeps its spelling), else appends "key=value" after the last
    /// entry of the section, else appends the section (after a blank line) with the entry. The value is
    /// written as storedValue gives it, so that value() answers it back.
    void set(const std::string& section, const std::string& key, const std::string& value);
    /// Removes every line of the key in the section; false when there was none.
    bool removeKey(const std::string& section, const std::string& key);
    /// Removes the section with its lines; false when absent.
    bool removeSection(const std::string& section);
    /// Replaces the section's lines with the given entries (the section is made when absent).
    void replaceSection(const std::string& section, const std::vector<std::string>& entries);

    static constexpr size_t kMaxBytes = 16u << 20;

private:
    /// How `value` is written after "key=" so that value() gives it back and the entry stays one
    /// line: as it is, unless it holds a line break or is itself enclosed in a pair of quotes
    /// (which value() would take off); then in double quotes, with "\\" for a backslash, "\r"
    /// and "\n" for the line breaks.
    static std::string storedValue(const std::string& value);
    struct Span {
        size_t header; // index of the "[name]" line
        size_t end;    // one past the section's last line
    };
    std::optional<Span> findSection(const std::string& section) const;
    void appendSection(const std::string& section);

    std::vector<std::string> lines_;
    std::string lineEnd_ = "\n";
    bool byteOrderMark_ = false;
};

/// Where the profile functions keep a file: a name without a folder lies in the Windows folder.
std::string SdProfileFilePath(const char* fileName);
/// Serialises the profile functions' reads and writes of profile files within the process. Code that
/// edits a profile file through IniDocument holds it from the load to the save, and calls no profile
/// function meanwhile (the lock is not recursive).
std::mutex& SdProfileFileLock();
