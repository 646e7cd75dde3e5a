#pragma once
// Files, paths, known folders and profile functions of the stand-in platform.

#include "platform/files/CrtFiles.h"
#include "platform/files/KnownFolders.h"
#include "platform/files/PathMapping.h"
#include "platform/files/Profile.h"
#include "platform/files/SplitPath.h"
#include "platform/files/WinFiles.h"
