/*
 * Gives the segmentation run a surface of plain 1 or 0 results: it loads a context from a
 * parameter file, builds images as linked lists of planes, runs one page and releases the results.
 * The context from VKMMRC_ServiceInit is passed to the later calls, and VKMMRC_ServiceEnd comes
 * last, because images are blocks tracked by that context. Initialisation and processing arm a
 * recovery point on their own stack and turn an SStateExit into a 0. A page runs in a child
 * context, so a failed run is dropped whole while the service context lives on.
 */
#include "compactpdf/src/VKMMRC.h"

#include "compactpdf/src/MltP.h"
#include "compactpdf/src/XCfg.h"
#include "compactpdf/src/XML.h"

#include <cstring>

namespace {

// The service's text-only message functions travel as the value of the context's
// (value, text) message functions.
void ForwardText(void* value, const char* text) {
    if (value != nullptr)
        reinterpret_cast<VKMMessageFn>(value)(text);
}

void* AsValue(VKMMessageFn fn) {
    return fn != nullptr ? reinterpret_cast<void*>(fn) : nullptr;
}

} // namespace

int VKMMRC_ServiceInit(SMallocFn m1, SCallocFn c1, SReallocFn r1, SFreeFn f1, SMallocFn m0, SCallocFn c0,
                       SReallocFn r0, SFreeFn f0, VKMMessageFn message1, VKMMessageFn message2,
                       int debugLevel, FILE* parameterFile, SState** out) {
    if (out == nullptr)
        return 0;
    *out = nullptr;
    // The service takes the pool-1 functions first but SState_Create the pool-0 ones, so the two
    // groups swap places here.
    SState* ctx = SState_Create(static_cast<int>(sizeof(SState)), m0, c0, r0, f0, m1, c1, r1, f1, ForwardText,
                                AsValue(message1), ForwardText, AsValue(message2), debugLevel);
    if (ctx == nullptr)
        return 0;
    // Tested after the context exists, because the message travels through the context's message
    // function.
    if (parameterFile == nullptr) {
        SState_Message(ctx, "  VKMMRC_ServiceInit: no parameter file\n");
        SState_Destroy(ctx);
        return 0;
    }
    SStateRecovery recovery;
    // The recovery point lives in this stack frame, so a path that leaves the context alive must
    // reset the pointer before it returns.
    ctx->recovery = &recovery;
    try {
        XMLElement* root = XML_Parse(ctx, parameterFile);
        XMLElement* nlay = XML_FindElement(root, "NLAY");
        if (nlay == nullptr) {
            SState_Info(ctx, "  Info: %s not found in %s\n", "NLAY", root->name);
            XML_FreeElement(root);
            ctx->recovery = nullptr;
            *out = ctx;
            return 0;
        }
        XCfg_LoadNLayParams(ctx, nlay);
        XML_FreeElement(root);
    } catch (const SStateExit&) {
        ctx->recovery = nullptr;
        // The token buffer, a half-built tree and arrays already loaded are tracked blocks, so
        // destroying the context reclaims them without a separate cleanup.
        SState_Destroy(ctx);
        return 0;
    }
    ctx->recovery = nullptr;
    *out = ctx;
    return 1;
}

int VKMMRC_CreateImage(SState* ctx, const char* name, int width, int height, double xResolution,
                       double yResolution, VKMImage** out) {
    if (out == nullptr)
        return 0;
    *out = nullptr;
    if (ctx == nullptr)
        return 0;
    // Zeroed memory gives the empty plane list and the count of 0 that VKMMRC_AddPlane builds on.
    VKMImage* image = static_cast<VKMImage*>(SState_Calloc(ctx, 1, sizeof(VKMImage)));
    if (image == nullptr)
        return 0;
    if (name != nullptr) {
        image->name = SState_StrDup(ctx, name);
        if (image->name == nullptr) {
            SState_Free(ctx, image);
            return 0;
        }
    }
    image->width = width;
    image->height = height;
    image->xResolution = xResolution;
    image->yResolution = yResolution;
    *out = image;
    return 1;
}

int VKMMRC_AddPlane(SState* ctx, VKMImage* image, int kind, int left, int top, int width, int height,
                    const int values[3], void* spare, int photometry, const int secondValues[3],
                    void* secondSpare, int secondPhotometry, unsigned char* data, int length, int samples,
                    int, int, int bits, int lineBytes, int formatWidth, int formatHeight, int interleave,
                    int compression, int formatPhotometry) {
    if (ctx == nullptr || image == nullptr)
        return 0;
    // The zeroed block leaves next, secondFormat and rows null; no parameter sets them.
    VKMPlane* plane = static_cast<VKMPlane*>(SState_Calloc(ctx, 1, sizeof(VKMPlane)));
    if (plane == nullptr)
        return 0;
    VKMPlaneFormat* format = static_cast<VKMPlaneFormat*>(SState_Calloc(ctx, 1, sizeof(VKMPlaneFormat)));
    if (format == nullptr) {
        SState_Free(ctx, plane);
        return 0;
    }
    format->samples = samples;
    // One depth and one row length serve all eight slots, whatever the number of samples.
    for (int i = 0; i < 8; ++i) {
        format->bits[i] = bits;
        format->lineBytes[i] = lineBytes;
    }
    format->width = formatWidth;
    format->height = formatHeight;
    format->interleave = interleave;
    format->compression = compression;
    format->photometry = formatPhotometry;
    plane->kind = kind;
    plane->left = left;
    plane->top = top;
    plane->width = width;
    plane->height = height;
    plane->data = data;
    plane->length = length;
    plane->format = format;
    // A missing colour array is stored as 0, 0, 0.
    for (int i = 0; i < 3; ++i) {
        plane->values[i] = values != nullptr ? values[i] : 0;
        plane->secondValues[i] = secondValues != nullptr ? secondValues[i] : 0;
    }
    plane->spare = spare;
    plane->photometry = photometry;
    plane->secondSpare = secondSpare;
    plane->secondPhotometry = secondPhotometry;
    // Following the address of the link makes an empty list and a tail the same case, and keeps
    // planes in the order they were added.
    VKMPlane** link = &image->planes;
    while (*link != nullptr)
        link = &(*link)->next;
    *link = plane;
    image->count++;
    return 1;
}

int VKMMRC_Process(SState* ctx, int reserved1, int reserved2, VKMImage* input, VKMImage** out) {
    if (ctx == nullptr || input == nullptr || out == nullptr || input->planes == nullptr ||
        input->planes->format == nullptr)
        return 0;
    *out = nullptr;
    SStateRecovery recovery;
    // The child copies the parameters but starts with empty rings, so what the run allocates stays
    // apart from the blocks of ctx.
    SState* run = SState_CreateException(ctx, &recovery);
    if (run == nullptr)
        return 0;
    VKMImage* output = nullptr;
    int result = 0;
    try {
        result = MltP_Process(run, reserved1, reserved2, input, &output);
    } catch (const SStateExit&) {
        result = 0;
        output = nullptr;
    }
    if (result == 1) {
        // The transfer must come before the destruction below, which frees what the run still
        // tracks; afterwards the output belongs to ctx and can go to VKMMRC_FreeImage. Without a
        // result of 1 it is skipped, so partial output goes with the run.
        SState_Transfer(run, ctx);
        *out = output;
    }
    SState_Destroy(run);
    return result == 1 ? 1 : 0;
}

// Plane data is released as a pool-0 block. VKMMRC_AddPlane stores the caller's pointer uncopied,
// so pass freeData 0 when the caller still owns the data.
int VKMMRC_FreeImage(SState* ctx, VKMImage** image, int freeData) {
    if (image == nullptr || *image == nullptr)
        return 1;
    VKMImage* img = *image;
    SState_Free(ctx, img->name);
    for (VKMPlane* plane = img->planes; plane != nullptr;) {
        VKMPlane* next = plane->next;
        if (plane->format != nullptr)
            SState_Free(ctx, plane->format->spare);
        SState_Free(ctx, plane->format);
        if (plane->secondFormat != nullptr)
            SState_Free(ctx, plane->secondFormat->spare);
        SState_Free(ctx, plane->secondFormat);
        if (freeData)
            SState_Free(ctx, plane->data);
        SState_Free(ctx, plane);
        plane = next;
    }
    SState_Free(ctx, img);
    *image = nullptr;
    return 1;
}

int VKMMRC_ServiceEnd(SState** ctx) {
    if (ctx == nullptr || *ctx == nullptr)
        return 1;
    SState* c = *ctx;
    // The arrays are released first so that SState_Destroy does not report them as residues.
    c->params.NonLinSrcTrc = static_cast<unsigned char*>(SState_Free(c, c->params.NonLinSrcTrc));
    c->params.T2BTECTab = static_cast<unsigned char*>(SState_Free(c, c->params.T2BTECTab));
    SState_Destroy(c);
    *ctx = nullptr;
    return 1;
}
