/*
 * Builds a main window on a fake serial line and a fake clock inside a temporary folder, with
 * helpers that script instrument replies, run timer ticks and read back the files the window
 * writes. The message and input-box services record into the fixture and call the test's hooks.
 * Call setting before start, because start scripts the connection and then runs FormShow.
 */
#include "consolefixture.h"

#include <QFile>

ConsoleFixture::ConsoleFixture()
{
    auto fake = std::make_unique<FakeSerialLine>(clock);
    // The raw pointer is taken before the unique_ptr moves into the services; from then on the
    // driver owns the line, so the pointer is only usable while form lives.
    line = fake.get();
    TMainForm::Services services;
    services.line = std::move(fake);
    services.clock = clock;
    // The hook runs after the text is recorded, so while the message counts as showing, the hook
    // already finds it in messages.
    services.showMessage = [this](const std::string& text) {
        messages.push_back(text);
        if (duringMessage)
            duringMessage();
    };
    services.inputBox = [this](const std::string& title, const std::string& prompt, const std::string& value) {
        prompts.push_back({title, prompt, value});
        // With no answer set, the box returns its prefilled value, which is how a cancelled box
        // behaves.
        return answer ? answer(prompts.back()) : value;
    };
    services.iniPath = dir.filePath("glimmercraft.ini").toStdString();
    services.exeDir = dir.path().toStdString() + "/";
    form = std::make_unique<TMainForm>(std::move(services));
    // The trace goes into the temporary folder so that traceText can read it.
    form->FDriver->FTraceFile = dir.filePath("glimmercraft.err").toStdString();
    form->setPortChooser(&chooser);
}

std::string ConsoleFixture::identification(char model, int channels)
{
    // For model '1' with 4 channels this gives "A0143123456\n".
    return std::string("A0") + model + std::to_string(channels) + "3" + "123456\n";
}

std::string ConsoleFixture::status(int channels, const std::string& each)
{
    // For status(2) this gives "A20303\n".
    std::string reply = "A2";
    for (int i = 0; i < channels; ++i)
        reply += each;
    return reply + "\n";
}

void ConsoleFixture::setting(const std::string& key, const std::string& value)
{
    QFile f(dir.filePath("glimmercraft.ini"));
    f.open(QIODevice::Append);
    // The header is written only into an empty file, so repeated calls append CRLF-ended keys
    // under one [SETTINGS] section.
    if (f.size() == 0)
        f.write("[SETTINGS]\r\n");
    f.write((key + "=" + value + "\r\n").c_str());
}

void ConsoleFixture::scriptConnection(char model, int channels)
{
    line->replyTo("S0", identification(model, channels), 0, 2); // probe, then Identify
    line->replyTo("S12", "A12\n");
}

void ConsoleFixture::start(char model, int channels)
{
    scriptConnection(model, channels);
    form->FormShow();
}

std::string ConsoleFixture::tick()
{
    // The clock advances by one timer period before the handler runs, so the handler sees the time
    // a real tick would have taken.
    clock->advance(20);
    // Only commands written after this count are returned, joined by commas: two commands "S2" and
    // "S31" give "S2,S31".
    const std::size_t before = line->commands().size();
    form->Timer1Timer();
    const auto all = line->commands();
    std::string sent;
    for (std::size_t i = before; i < all.size(); ++i)
        sent += (sent.empty() ? "" : ",") + all[i];
    return sent;
}

std::vector<std::string> ConsoleFixture::ticks(int count)
{
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i)
        out.push_back(tick());
    return out;
}

std::string ConsoleFixture::traceText() const
{
    QFile f(dir.filePath("glimmercraft.err"));
    // A file that cannot be opened reads as empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

std::string ConsoleFixture::fileText(const char* name) const
{
    QFile f(dir.filePath(QString::fromLatin1(name)));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

std::string ConsoleFixture::iniText() const
{
    QFile f(dir.filePath("glimmercraft.ini"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}
