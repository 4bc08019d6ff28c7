#include "gui/app/DisplayCheck.h"

#include "core/util/FileDescriptor.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>

namespace {

struct LibraryClose
{
    void operator()(void *library) const { dlclose(library); }
};
using Library = std::unique_ptr<void, LibraryClose>;

// Asks the X server the way Qt will: through libxcb, so that a server that refuses us (no
// authorisation) counts as unreachable as well. Loaded at run time, since a program without
// a display must not need it.
bool x11Answers(const QByteArray &display)
{
    if (display.isEmpty())
        return false;
    const Library xcb(dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL));
    if (!xcb)
        return false; // without libxcb Qt cannot open X either
    using Connect = void *(*)(const char *, int *);
    using HasError = int (*)(void *);
    using Disconnect = void (*)(void *);
    const auto connect = reinterpret_cast<Connect>(dlsym(xcb.get(), "xcb_connect"));
    const auto hasError = reinterpret_cast<HasError>(dlsym(xcb.get(), "xcb_connection_has_error"));
    const auto disconnect = reinterpret_cast<Disconnect>(dlsym(xcb.get(), "xcb_disconnect"));
    if (!connect || !hasError || !disconnect)
        return false;
    void *connection = connect(display.constData(), nullptr);
    // xcb_connect never returns null; a failed connection is an error object to be freed.
    const bool answers = connection != nullptr && hasError(connection) == 0;
    if (connection != nullptr)
        disconnect(connection);
    return answers;
}

bool waylandAnswers()
{
    const QByteArray name = qgetenv("WAYLAND_DISPLAY");
    if (name.isEmpty())
        return false;
    const QByteArray path =
        name.startsWith('/') ? name : qgetenv("XDG_RUNTIME_DIR") + QByteArrayLiteral("/") + name;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    return socket.isValid() && ::connect(socket.get(), reinterpret_cast<const sockaddr *>(&address),
                                         sizeof(address)) == 0;
}

} // namespace

DisplayState currentDisplayState()
{
    const QByteArray platforms = qgetenv("QT_QPA_PLATFORM");
    if (!platforms.isEmpty()) {
        // Qt tries a list such as "wayland;xcb" in order.
        for (const QByteArray &platform : platforms.split(';')) {
            // "offscreen" alone has no options: left(-1) would give an empty name.
            const qsizetype colon = platform.indexOf(':');
            const QByteArray name = (colon < 0 ? platform : platform.left(colon)).trimmed();
            if (name == "offscreen" || name == "minimal")
                return DisplayState::Offscreen;
            if (name == "xcb" ? x11Answers(qgetenv("DISPLAY"))
                              : !name.startsWith("wayland") || waylandAnswers())
                return DisplayState::Screen; // a platform we cannot ask counts: Qt will try it
        }
        return DisplayState::Unreachable;
    }
    if (waylandAnswers() || x11Answers(qgetenv("DISPLAY")))
        return DisplayState::Screen;
    return DisplayState::Unreachable;
}
