/*
 * Derives the running executable's directory, ending in "/", and its file name from one path
 * lookup.
 */
#include "exedir.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <filesystem>
#include <system_error>

namespace {

std::filesystem::path exePath()
{
    std::error_code ec;
#ifdef __linux__
    // On Linux the /proc link is tried first. Otherwise Qt's path is used, and without an
    // application object, "glimmercraft" in the current directory.
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec)
        return p;
#endif
    if (QCoreApplication::instance())
        return std::filesystem::path(QCoreApplication::applicationFilePath().toStdString());
    return std::filesystem::current_path(ec) / "glimmercraft";
}

} // namespace

std::string GetExeDir()
{
    auto dir = exePath().parent_path().string();
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    return dir;
}

std::string GetExeName()
{
    return exePath().filename().string();
}
