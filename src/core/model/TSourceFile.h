#pragma once

#include "core/model/TSource.h"

// A single file source.
struct TSourceFile : TSource
{
    TSourceFile() : TSource(FileSourceKind) {}
};
