#pragma once

#include "core/model/Source.h"

// A single file source.
struct TSourceFile : Source
{
    TSourceFile() : Source(FileSourceKind) {}
};
