/* A plain C client of libcompactpdf.so: loads it with dlopen, finds the six exports by their plain names
 * and converts the input files into one PDF of the given format, checking the progress callback.
 *
 *   kq_convert <library> <cfg folder> <format> <output.pdf> <expected page counts> <input>...
 *
 * <expected page counts> lists, per input, the page count the callback must report (e.g. "3,1"). Exit
 * status 0 on success; otherwise a message on stderr names what went wrong. */
#include "compactpdf/interface/KQMRCPDF.h"

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef int (*InitFn)(const char*, int, ...);
typedef int (*FileFn)(const char*, KQProgressCallback, ...);
typedef int (*PageFn)(const unsigned char*, const KQPageDesc*, KQProgressCallback, ...);
typedef int (*EndFn)(void);
typedef int (*CancelFn)(void);
typedef int (*FileTestFn)(int, KQProgressCallback, ...);

#define MAX_CALLS 64
static KQProgress g_calls[MAX_CALLS];
static int g_callCount = 0;

static void on_progress(KQProgress* progress) {
    if (g_callCount < MAX_CALLS) {
        g_calls[g_callCount] = *progress;
    }
    ++g_callCount;
}

static void* find(void* library, const char* name) {
    void* symbol = dlsym(library, name);
    if (symbol == NULL) {
        fprintf(stderr, "export %s not found\n", name);
        exit(2);
    }
    return symbol;
}

int main(int argc, char** argv) {
    if (argc < 7) {
        fprintf(stderr, "usage: kq_convert <library> <cfg folder> <format> <output> <counts> <input>...\n");
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        fprintf(stderr, "dlopen: %s\n", dlerror());
        return 2;
    }
    InitFn init = (InitFn)find(library, "KQMRCPDFInit");
    FileFn file = (FileFn)find(library, "KQMRCPDFFile");
    EndFn end = (EndFn)find(library, "KQMRCPDFEnd");
    (void)(PageFn)find(library, "KQMRCPDFPage");
    (void)(CancelFn)find(library, "KQMRCPDFCancel");
    (void)(FileTestFn)find(library, "KQMRCPDFFileTest");

    /* What the scanning application passes: the ini's header values and the folder of the parameters. */
    KQPDFHeader header = {1, "", "", "", "", -1, -1};
    KQCfgDirectory cfg = {2, argv[2]};
    /* The formats and answers by the header's names, as a C caller writes them. */
    const KQFormat format = (KQFormat)atoi(argv[3]);
    switch (format) {
    case KQ_FORMAT_INI:
    case KQ_FORMAT_JPEG_PDF:
    case KQ_FORMAT_MRC_PDF:
    case KQ_FORMAT_TIFF:
        break;
    default:
        fprintf(stderr, "no such format: %s\n", argv[3]);
        return 2;
    }
    KQResult result = (KQResult)init(argv[4], format, &header, &cfg, (void*)NULL);
    if (result != KQ_SUCCESS) {
        fprintf(stderr, "KQMRCPDFInit answered %d\n", result);
        return 1;
    }
    const char* counts = argv[5];
    int status = 0;
    for (int i = 6; i < argc; ++i) {
        const int expected = atoi(counts);
        const int first = g_callCount;
        KQDownSample none = {0, -1, -1};
        result = (KQResult)file(argv[i], on_progress, &none, (void*)NULL);
        if (result != KQ_SUCCESS) {
            fprintf(stderr, "KQMRCPDFFile(%s) answered %d\n", argv[i], result);
            status = 1;
            break;
        }
        if (g_callCount - first != expected) {
            fprintf(stderr, "%s: %d progress calls, expected %d\n", argv[i], g_callCount - first, expected);
            status = 1;
        }
        for (int n = 0; n < expected && first + n < MAX_CALLS; ++n) {
            const KQProgress p = g_calls[first + n];
            if (p.page != n + 1 || p.page_count != expected) {
                fprintf(stderr, "%s: call %d gave {%d, %d}, expected {%d, %d}\n", argv[i], n + 1, p.page,
                        p.page_count, n + 1, expected);
                status = 1;
            }
        }
        const char* comma = strchr(counts, ',');
        counts = comma != NULL ? comma + 1 : counts + strlen(counts);
    }
    if (end() != KQ_SUCCESS) {
        fprintf(stderr, "KQMRCPDFEnd answered non-zero\n");
        status = 1;
    }
    dlclose(library);
    return status;
}
