// The job's output file: a page whose bytes do not all reach the file fails with -4 from that page on,
// a lost document does not outlive its job in the process, and Init and End touch only the regular file
// the job writes (a device, a FIFO or a folder is refused, a symbolic link is followed, and a path that
// names another file by the end is left alone).

#include "tests/compactpdf/interface/KqJobSupport.h"
#include "tests/compactpdf/interface/KqLibrarySupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace kqoutput {
namespace {

using namespace kqtest;

const char* const kLogOn = "[DEBUG]\nKQ_LOG=1\n";

/// Format 0, plain and linearised.
const std::vector<JobFormat> kFormat0(kJobFormats, kJobFormats + 2);

int init_job(const Api& api, const JobFormat& f, const std::string& out) {
    const std::string folder = resource_dir();
    KQCfgDirectory cfg{2, folder.c_str()};
    KQPDFJpegParam jpeg{4, f.encode_type, 80, f.byteserving};
    return api.init(out.c_str(), f.format, &cfg, &jpeg, nullptr);
}

long file_size(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

/// The soft file size limit of the process set to bytes (the hard limit kept), and back.
class SoftSizeLimit {
public:
    explicit SoftSizeLimit(long bytes) {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_saved);
        const rlimit tight{static_cast<rlim_t>(bytes), m_saved.rlim_max};
        setrlimit(RLIMIT_FSIZE, &tight);
    }
    ~SoftSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_saved); }

private:
    rlimit m_saved{};
};

// Format 0, plain and linearised: under a file size limit that cuts a page's bytes (its first bytes, or
// only its last byte, which the image writer keeps for its final flush), that page's File call answers
// -4, every later call -4 without converting, End -4, and no file is left. The pages before it answer 0.
TEST(KQOutputTest, Format0PageWhoseBytesDoNotAllReachTheFileAnswersMinus4) {
    Sandbox box;
    std::vector<std::string> pages;
    for (int k = 0; k < 3; ++k) {
        pages.push_back(box.path("page" + std::to_string(k) + ".tif"));
        write_tiff(pages.back(), {TiffPage{test_page(360 + 16 * k, 260, k)}});
    }
    // The file's size after each page of the plain job without a limit. The linearised job writes the
    // same bytes as it goes, into its temporary file, before it writes the linearised document at End.
    const std::string probe = box.path("probe.pdf");
    const std::vector<std::string> sizes =
        run_loaded(box, LoadOptions{}, [&](const Api& api, std::vector<std::string>& lines) {
            lines.push_back(std::to_string(init_job(api, kFormat0[0], probe)));
            lines.push_back(std::to_string(file_size(probe)));
            for (const std::string& page : pages) {
                lines.push_back(std::to_string(api.file(page.c_str(), nullptr, nullptr)));
                lines.push_back(std::to_string(file_size(probe)));
            }
            lines.push_back(std::to_string(api.end()));
        });
    ASSERT_EQ(sizes.size(), 3 + 2 * pages.size());
    ASSERT_EQ(sizes.front(), "0");
    ASSERT_EQ(sizes.back(), "0");
    std::vector<long> after; // after[k]: the size once k pages are written
    for (size_t k = 0; k <= pages.size(); ++k) {
        after.push_back(std::atol(sizes[1 + 2 * k].c_str()));
    }
    for (size_t k = 1; k <= pages.size(); ++k) {
        ASSERT_EQ(sizes[2 * k], "0");
        ASSERT_GT(after[k], after[k - 1] + 1000) << "page " << k << " writes its image into the file";
    }
    for (const JobFormat& f : kFormat0) {
        SCOPED_TRACE(f.name);
        struct Limit {
            const char* what;
            size_t page; // 1-based: the page whose bytes the limit cuts
            long bytes;
        };
        const std::vector<Limit> limits = {
            {"page 1 loses its last byte", 1, after[1] - 1},
            {"page 2 loses all but its first bytes", 2, after[1] + 64},
            {"page 3 loses its last byte", 3, after[3] - 1},
        };
        for (const Limit& l : limits) {
            SCOPED_TRACE(l.what);
            Sandbox job;
            LoadOptions logged;
            logged.ini = kLogOn;
            const std::string out = job.path("limited.pdf");
            const std::vector<std::string> answers =
                run_loaded(job, logged, [&](const Api& api, std::vector<std::string>& lines) {
                    SoftSizeLimit limit(l.bytes);
                    lines.push_back(std::to_string(init_job(api, f, out)));
                    for (const std::string& page : pages) {
                        lines.push_back(std::to_string(api.file(page.c_str(), nullptr, nullptr)));
                    }
                    lines.push_back(std::to_string(api.end()));
                });
            std::vector<std::string> expected = {"0"};
            for (size_t k = 1; k <= pages.size(); ++k) {
                expected.push_back(k < l.page ? "0" : "-4");
            }
            expected.push_back("-4");
            EXPECT_EQ(answers, expected);
            EXPECT_FALSE(exists(out)) << "no partial document is left behind";
            const std::string log = read_file(job.path("compactpdf.log"));
            EXPECT_NE(log.find("KQMRCPDFFile: FILE_IO_ERROR"), std::string::npos) << log;
            EXPECT_NE(log.find("KQMRCPDFEnd: FILE_IO_ERROR"), std::string::npos) << log;
        }
    }
    // Not even the document's header fits: Init answers -4 and leaves no file.
    Sandbox job;
    const std::string out = job.path("header.pdf");
    const std::vector<std::string> answers =
        run_loaded(job, LoadOptions{}, [&](const Api& api, std::vector<std::string>& lines) {
            SoftSizeLimit limit(1);
            lines.push_back(std::to_string(init_job(api, kFormat0[0], out)));
            lines.push_back(std::to_string(api.end()));
        });
    EXPECT_EQ(answers, (std::vector<std::string>{"-4", "0"}));
    EXPECT_FALSE(exists(out));
}

// One process: a job whose write failed (under a small limit, lifted again at once) refuses every later
// File and Page call with -4, before it looks at their input, and End removes its file; the next job of
// the same process is whole again and its pages are converted.
TEST(KQOutputTest, AJobLostToAFailedWriteLeavesTheNextJobOfTheProcessWhole) {
    Sandbox box;
    const std::string page = box.path("page.tif");
    write_tiff(page, {TiffPage{test_page(400, 280, 1)}});
    const Image memoryPage = test_page(200, 150, 2);
    const KQPageDesc desc{1, 0, memoryPage.width, memoryPage.height, 3, 8, 150, 1};
    const KQPageDesc laterVersion{2, 0, memoryPage.width, memoryPage.height, 3, 8, 150, 1};
    int32_t unknownRecord[2] = {7, 0};
    for (const JobFormat& f : kJobFormats) {
        SCOPED_TRACE(f.name);
        Sandbox job;
        LoadOptions logged;
        logged.ini = kLogOn;
        const std::string lost = job.path(std::string("lost") + f.extension);
        const std::string whole = job.path(std::string("whole") + f.extension);
        const std::vector<std::string> answers =
            run_loaded(job, logged, [&](const Api& api, std::vector<std::string>& lines) {
                auto put = [&](int r) { lines.push_back(std::to_string(r)); };
                put(init_job(api, f, lost));
                {
                    SoftSizeLimit limit(2048);
                    put(api.file(page.c_str(), nullptr, nullptr));
                }
                put(api.page(memoryPage.pixels.data(), &desc, nullptr, nullptr));
                put(api.page(memoryPage.pixels.data(), &laterVersion, nullptr, nullptr));
                put(api.page(memoryPage.pixels.data(), &desc, nullptr, unknownRecord, nullptr));
                put(api.file(page.c_str(), nullptr, nullptr));
                put(api.end());
                put(init_job(api, f, whole));
                put(api.file(page.c_str(), nullptr, nullptr));
                put(api.page(memoryPage.pixels.data(), &desc, nullptr, nullptr));
                put(api.end());
            });
        EXPECT_EQ(answers,
                  (std::vector<std::string>{"0", "-4", "-4", "-4", "-4", "-4", "-4", "0", "0", "0", "0"}));
        EXPECT_FALSE(exists(lost)) << "the lost document is not left behind";
        ASSERT_TRUE(exists(whole));
        EXPECT_EQ(checked_page_count(whole, f.format != 2), 2);
    }
}

/// Makes a character device node like the null device at path; false when this process may not.
bool make_device_node(const std::string& path) {
    return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
}

/// What is done to a file while it is watched: inotify's events of mask on it.
class OpenWatch {
public:
    OpenWatch(const std::string& path, uint32_t mask) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0) {
            watch_ = inotify_add_watch(fd_, path.c_str(), mask);
        }
    }
    ~OpenWatch() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;
    bool watching() const { return fd_ >= 0 && watch_ >= 0; }
    /// The events seen since the watch began (IN_OPEN and the others, or-ed).
    uint32_t events() const {
        uint32_t seen = 0;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                seen |= event->mask;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return seen;
    }

private:
    int fd_;
    int watch_ = -1;
};

/// One path that Init must refuse and leave alone.
struct RefusedOutput {
    const char* what;
    std::string path;
    mode_t type;
};

/// Init over the path answers -5 and End 0, the path is what it was, and nothing opened it (a folder:
/// nothing changed in it): no event of inotify on it, and for a FIFO, a reader that waits on it from before
/// Init on sees no writer come and go (with the reader there, an open for writing would succeed at once).
void expect_refused_untouched(const Sandbox& box, const RefusedOutput& row) {
    SCOPED_TRACE(row.what);
    int reader = -1;
    if (row.type == S_IFIFO) {
        reader = ::open(row.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
    }
    // A FIFO or a device must not even be opened; a folder must keep its entries (an opendir of the
    // sandbox's folders by anything else on the machine is no fault of the library).
    const uint32_t mask =
        row.type == S_IFDIR
            ? IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF
            : IN_OPEN | IN_ACCESS | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE;
    OpenWatch watch(row.path, mask);
    ASSERT_TRUE(watch.watching());
    const std::vector<std::string> answers =
        run_loaded(box, LoadOptions{}, [&](const Api& api, std::vector<std::string>& lines) {
            alarm(120); // an output opened as a FIFO without a reader would wait for one for ever
            lines.push_back(std::to_string(init_job(api, kJobFormats[0], row.path)));
            lines.push_back(std::to_string(api.end()));
        });
    EXPECT_EQ(answers, (std::vector<std::string>{"-5", "0"}));
    EXPECT_EQ(watch.events(), 0u) << "the output was opened, read, written or changed";
    if (reader >= 0) {
        pollfd p{reader, POLLIN, 0};
        ASSERT_GE(::poll(&p, 1, 0), 0);
        // Linux reports POLLHUP to a FIFO's reader once a writer has opened it and gone again.
        EXPECT_EQ(p.revents & (POLLHUP | POLLIN), 0) << "a writer opened the FIFO";
        ::close(reader);
    }
    struct stat st {};
    ASSERT_EQ(::stat(row.path.c_str(), &st), 0) << "the path is left where it was";
    EXPECT_EQ(st.st_mode & S_IFMT, row.type);
}

// Init refuses an output path that names no regular file (a FIFO, a folder), with -5, and leaves it as it
// was: nothing opens it, and End after it removes nothing.
TEST(KQOutputTest, InitRefusesAnOutputThatIsNoRegularFileAndLeavesItAlone) {
    Sandbox box;
    const std::string fifo = box.path("fifo.pdf");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string folder = box.path("folder.pdf");
    std::filesystem::create_directory(folder);
    write_file(folder + "/kept.txt", "kept");
    const std::string linkToFifo = box.path("link-to-fifo.pdf");
    ASSERT_EQ(::symlink(fifo.c_str(), linkToFifo.c_str()), 0);
    for (const RefusedOutput& row : {RefusedOutput{"a FIFO", fifo, S_IFIFO},
                                     RefusedOutput{"a symbolic link to a FIFO", linkToFifo, S_IFIFO},
                                     RefusedOutput{"a folder", folder, S_IFDIR}}) {
        expect_refused_untouched(box, row);
    }
    EXPECT_EQ(read_file(folder + "/kept.txt"), "kept");
}

// The same for a character device node (made as the null device) and a link to one. Making a node needs
// the right to; without it the test is reported skipped.
TEST(KQOutputTest, InitRefusesADeviceOutputAndLeavesItAlone) {
    Sandbox box;
    const std::string device = box.path("device.pdf");
    if (!make_device_node(device)) {
        GTEST_SKIP() << "mknod is not permitted here: no device node to refuse";
    }
    const std::string linkToDevice = box.path("link-to-device.pdf");
    ASSERT_EQ(::symlink(device.c_str(), linkToDevice.c_str()), 0);
    for (const RefusedOutput& row :
         {RefusedOutput{"a character device", device, S_IFCHR},
          RefusedOutput{"a symbolic link to a character device", linkToDevice, S_IFCHR}}) {
        expect_refused_untouched(box, row);
    }
}

// A symbolic link to a regular file is written through: the link stays and its target holds the
// document. When the job fails, the file the job wrote goes (the target), and no broken document is left
// under any name. A failed job never removes another file that its path names by the time of End.
TEST(KQOutputTest, EndRemovesOnlyTheFileTheJobWrote) {
    Sandbox box;
    const std::string page = box.path("page.tif");
    write_tiff(page, {TiffPage{test_page(300, 200, 3)}});

    // A good job through a link.
    const std::string target = box.path("target.pdf");
    write_file(target, "old contents");
    const std::string link = box.path("link.pdf");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    std::vector<std::string> answers =
        run_loaded(box, LoadOptions{}, [&](const Api& api, std::vector<std::string>& lines) {
            lines.push_back(std::to_string(init_job(api, kJobFormats[0], link)));
            lines.push_back(std::to_string(api.file(page.c_str(), nullptr, nullptr)));
            lines.push_back(std::to_string(api.end()));
        });
    EXPECT_EQ(answers, (std::vector<std::string>{"0", "0", "0"}));
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
    EXPECT_EQ(checked_page_count(target, true), 1);

    // A failed job through a link.
    const long limit = file_size(target) / 2;
    answers = run_loaded(box, LoadOptions{}, [&](const Api& api, std::vector<std::string>& lines) {
        lines.push_back(std::to_string(init_job(api, kJobFormats[0], link)));
        SoftSizeLimit tight(limit);
        lines.push_back(std::to_string(api.file(page.c_str(), nullptr, nullptr)));
        lines.push_back(std::to_string(api.end()));
    });
    EXPECT_EQ(answers, (std::vector<std::string>{"0", "-4", "-4"}));
    EXPECT_FALSE(exists(target)) << "the truncated target is not left behind";
    EXPECT_NE(run_tool("test -e '" + link + "'").status, 0) << "the link leads to no broken document";

    // The path names another file by the end of a job that is removed (one without a page).
    const std::string out = box.path("swapped.pdf");
    const std::string moved = box.path("moved.pdf");
    answers = run_loaded(box, LoadOptions{}, [&](const Api& api, std::vector<std::string>& lines) {
        lines.push_back(std::to_string(init_job(api, kJobFormats[0], out)));
        std::rename(out.c_str(), moved.c_str());
        write_file(out, "someone else's file");
        lines.push_back(std::to_string(api.end()));
    });
    EXPECT_EQ(answers, (std::vector<std::string>{"0", "0"}));
    EXPECT_EQ(read_file(out), "someone else's file");
}

} // namespace
} // namespace kqoutput
