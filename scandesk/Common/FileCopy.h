#pragma once
// Buffered copies between toolkit files, with progress and cancellation (a callback answer of
// 0 throws 1). Memory files take part through their contents directly, without the buffer.

#include <cstdint>

#include "scandesk/Common/ComProgress.h"

class CComFile;
class CopyBuffer;

/// Copies the whole source into the destination, which is created when missing. The source is
/// opened for reading for the copy when closed. On a failure (cancel included) the destination
/// is closed and, when the copy created it, deleted; the failure passes on.
void CopyFile(CComFile* source, CComFile* destination, ComProgressCallback progress, void* user);
/// Copies count bytes from the source's position to the destination's position; answers the
/// bytes copied (fewer when the source ends first).
uint32_t CopyBytes(CopyBuffer* buffer, CComFile* source, CComFile* destination, uint32_t count,
                   ComProgressCallback progress, void* user);
/// Moves count bytes starting at the file's position by `shift` bytes inside the file, never
/// overwriting a byte before it is read. Answers count (for a backward shift, the bytes moved
/// before the file ended). A memory file grows when the bytes move past its end; a move before
/// its start throws `long` 38.
uint32_t ShiftBytes(CopyBuffer* buffer, CComFile* file, int32_t shift, uint32_t count,
                    ComProgressCallback progress, void* user);
