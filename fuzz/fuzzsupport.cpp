#include "fuzzsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

const std::string& fuzzDir()
{
    // In memory where possible: every settings write syncs its file to disk, which on a real
    // disk would slow the run a hundredfold. Static, so the folder goes away when libFuzzer
    // ends the run normally.
    static const QString base = QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm")
                                                                                       : QDir::tempPath();
    static const QTemporaryDir dir(base + "/glimmercraft-fuzz-XXXXXX");
    static const std::string path = [] {
        if (!dir.isValid())
            fuzzFail("cannot create a temporary folder");
        return dir.path().toStdString() + "/";
    }();
    return path;
}

std::string readWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeWholeFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out.flush())
        fuzzFail("cannot write " + path);
}

void fuzzFail(const std::string& what)
{
    std::fprintf(stderr, "FUZZ CHECK FAILED: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}
