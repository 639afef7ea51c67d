#include "localeformat.h"

#include <QLocale>

namespace {

// Qt's long time format may carry a time zone ("t") and milliseconds ("z"); the console's
// time stamps hold hours, minutes and seconds only, so those tokens are dropped.
QString longTimeFormat()
{
    const QString format = QLocale().timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == u'\'')
            quoted = !quoted;
        if (!quoted && (c == u't' || c == u'z'))
            continue;
        out += c;
    }
    out = out.simplified();
    // A format like "HH:mm:ss." left behind by a dropped "zzz" ends in a separator.
    while (!out.isEmpty() && (out.back() == u'.' || out.back() == u',' || out.back() == u':'))
        out.chop(1);
    return out;
}

} // namespace

std::string shortDateText(const QDate& date)
{
    return QLocale().toString(date, QLocale::ShortFormat).toStdString();
}

std::string longTimeText(const QTime& time)
{
    return QLocale().toString(time, longTimeFormat()).toStdString();
}

std::string timestampText(const QDateTime& when)
{
    const QTime t = when.time();
    std::string text = shortDateText(when.date());
    if (t.hour() != 0 || t.minute() != 0 || t.second() != 0)
        text += ' ' + longTimeText(t);
    return text;
}

std::string decimalSeparator()
{
    return QLocale().decimalPoint().toStdString();
}
