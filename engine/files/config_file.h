#pragma once
// The configuration file through the file manager: reading looks in the packs
// first, then on disk, as every read does; writing goes to disk.

#include "engine/core/config.h"

class CFileManager;

// The reader and writer CConfig::Init takes; without a file manager, none
// (no file is read or written).
SConfigFileAccess ConfigFileAccess(CFileManager* files);
