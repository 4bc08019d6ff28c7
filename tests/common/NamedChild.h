#pragma once

#include <QObject>

#include <cstdio>
#include <cstdlib>

// The window's part of that object name, found as the program finds its actions and controls.
// A part that is missing or of another type ends the test program with its name: every test
// that asks for one needs it.
template <typename Part> Part *namedChild(const QObject &window, const char *name)
{
    auto *part = window.findChild<Part *>(QString::fromLatin1(name));
    if (!part) {
        std::fprintf(stderr, "%s has no part named %s\n", window.metaObject()->className(), name);
        std::abort();
    }
    return part;
}
