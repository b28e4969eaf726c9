/*
 * Turns operating-system failures into text in the user's language: errno values become short
 * causes, free disk space is queried through statvfs, and byte counts become KB or MB strings with
 * a decimal comma.
 */
#include "core/oserror.h"

#include <cerrno>
#include <cstring>

#include "core/lang.h"

#ifndef _WIN32
#include <sys/statvfs.h>
#endif

namespace vx {

std::string osErrorText(int err) {
    switch (err) {
    // A filled quota reads to the user like a full disk; EDQUOT is matched only where the platform
    // defines it.
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return LangStr("нет места на диске", "дискіде орын жоқ");
    case EACCES:
    case EPERM: return LangStr("нет прав доступа", "қол жеткізу құқығы жоқ");
    case EROFS: return LangStr("диск доступен только для чтения", "диск тек оқуға арналған");
    case ENOENT: return LangStr("файл или папка не найдены", "файл немесе қалта табылмады");
    case EEXIST: return LangStr("файл уже существует", "файл бұрыннан бар");
    case ENOTDIR: return LangStr("часть пути не является папкой", "жолдың бір бөлігі қалта емес");
    case EISDIR: return LangStr("это папка, а не файл", "бұл файл емес, қалта");
    case ENAMETOOLONG: return LangStr("слишком длинное имя файла", "файл атауы тым ұзын");
    case EIO: return LangStr("ошибка ввода-вывода диска", "дискіні оқу-жазу қатесі");
    case EMFILE:
    case ENFILE: return LangStr("открыто слишком много файлов", "тым көп файл ашық");
    case ENOMEM: return LangStr("недостаточно памяти", "жад жетіспейді");
    case EFBIG: return LangStr("файл слишком велик", "файл тым үлкен");
    default: break;
    }
    // Unlisted codes keep the number beside the system's own text.
    return LangStr("системная ошибка ", "жүйелік қате ") + std::to_string(err) + " (" + std::strerror(err) + ")";
}

std::int64_t freeSpace(const std::string& path) {
#ifndef _WIN32
    struct statvfs s {};
    if (::statvfs(path.c_str(), &s) != 0) return -1;
    // f_bavail counts blocks open to unprivileged users; both values are widened before
    // multiplying.
    return static_cast<std::int64_t>(s.f_bavail) * static_cast<std::int64_t>(s.f_frsize);
#else
    (void)path;
    return -1;
#endif
}

std::string sizeText(std::int64_t bytes) {
    if (bytes < 0) bytes = 0;
    // Rounds up to whole KB: 1 byte gives 1 КБ, and 1536 bytes give 2 КБ.
    if (bytes < 1024 * 1024) return std::to_string((bytes + 1023) / 1024) + " КБ";
    // One decimal below 10 MB, with the decimal comma both languages write.
    std::int64_t tenths = bytes * 10 / (1024 * 1024);
    // Tenths are truncated: 3565158 bytes give 34 tenths, shown as 3,4 МБ.
    if (tenths < 100) return std::to_string(tenths / 10) + "," + std::to_string(tenths % 10) + " МБ";
    // From 10 MB on, whole MB are shown, truncated: 15000000 bytes give 14 МБ.
    return std::to_string(bytes / (1024 * 1024)) + " МБ";
}

}  // namespace vx
