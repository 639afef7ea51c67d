/*
 * Reads, appends and rewrites the console's 8-bit text files with QFile, opening and closing the
 * file within each call. Every failure goes through fail, which throws FileError carrying the path
 * and Qt's error text. writeAll turns a short write into the same error. Written lines end in CR
 * LF, while reading accepts LF or CR LF.
 */
#include "textfile.h"

#include "errors.h"

#include <QFile>
#include <QString>

namespace {

[[noreturn]] void fail(const char* what, const std::string& fileName, const QFile& file)
{
    throw FileError(std::string(what) + fileName + ": " + file.errorString().toStdString());
}

void writeAll(QFile& file, const std::string& fileName, const std::string& bytes)
{
    // Any count other than the full size, including -1 for an error, counts as a failed write.
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()))
        fail("Unable to write to ", fileName, file);
}

} // namespace

std::string localText(const std::string& utf8)
{
    return QString::fromStdString(utf8).toLocal8Bit().toStdString();
}

void appendTextLine(const std::string& fileName, const std::string& line)
{
    QFile file(QString::fromStdString(fileName));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        fail("Unable to write to ", fileName, file);
    writeAll(file, fileName, line + "\r\n");
    if (!file.flush())
        fail("Unable to write to ", fileName, file);
    file.close();
}

std::vector<std::string> readTextLines(const std::string& fileName)
{
    QFile file(QString::fromStdString(fileName));
    if (!file.open(QIODevice::ReadOnly))
        fail("Unable to read ", fileName, file);
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        fail("Unable to read ", fileName, file);

    std::vector<std::string> lines;
    qsizetype start = 0;
    // A trailing LF adds no empty last line, because start then equals the size: "a\nb\n" gives
    // two lines, and an empty file gives none.
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        // With no LF left, the rest of the buffer is the last line and next ends the loop.
        const qsizetype next = end < 0 ? bytes.size() : end + 1;
        if (end < 0)
            end = bytes.size();
        qsizetype length = end - start;
        // Only a CR at the line's end is dropped, even on a last line without LF: "a\r\nb\r" gives
        // "a" and "b".
        if (length > 0 && bytes[end - 1] == '\r')
            --length;
        lines.emplace_back(bytes.constData() + start, static_cast<std::size_t>(length));
        start = next;
    }
    return lines;
}

void writeTextLines(const std::string& fileName, const std::vector<std::string>& lines)
{
    QFile file(QString::fromStdString(fileName));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail("Unable to write to ", fileName, file);
    std::string bytes;
    for (const std::string& line : lines)
        bytes += line + "\r\n";
    writeAll(file, fileName, bytes);
    if (!file.flush())
        fail("Unable to write to ", fileName, file);
    file.close();
}
