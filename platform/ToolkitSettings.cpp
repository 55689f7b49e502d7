#include "platform/ToolkitSettings.h"

#include <QFileInfo>
#include <QSettings>

namespace platform {

namespace {

struct Hold {
    int depth = 0;
    // Probed by the outermost hold alone: an inner one would find the
    // stand-in, not the user's folder.
    QString realFolder;
};

Hold& hold()
{
    static Hold h;
    return h;
}

}  // namespace

QString userSettingsFolder()
{
    const QSettings probe(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Quellmark"));
    return QFileInfo(probe.fileName()).absolutePath();
}

ToolkitSettingsAway::ToolkitSettingsAway(QString (*probe)())
{
    Hold& h = hold();
    // Counted only once it holds: a step that fails leaves no hold behind.
    if (h.depth == 0) {
        QString folder = probe();
        // No folder can be made below a device file.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("/dev/null"));
        h.realFolder = std::move(folder);
    }
    ++h.depth;
}

ToolkitSettingsAway::~ToolkitSettingsAway()
{
    Hold& h = hold();
    if (--h.depth > 0)
        return;
    try {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, h.realFolder);
    } catch (...) {
        // No memory left to put it back: the settings stay unwritten, and
        // the program goes on.
    }
}

}  // namespace platform
