#pragma once
// The language files beside the test binary, where the application looks for
// them, for as long as the object lives; files that were there stay.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "core/config.h"

namespace vxtest {

struct LanguageFilesBeside {
    QStringList copied;
    LanguageFilesBeside() {
        const QDir exe = QFileInfo(QString::fromStdString(vx::executablePath())).absoluteDir();
        for (const char* name : {"rus.lng", "kaz.lng"}) {
            const QString to = exe.filePath(QLatin1String(name));
            if (!QFileInfo::exists(to) && QFile::copy(QStringLiteral(VX_LANG_DIR "/") + QLatin1String(name), to))
                copied << to;
        }
    }
    ~LanguageFilesBeside() {
        for (const QString& f : copied) QFile::remove(f);
    }
};

}  // namespace vxtest
