// The status display: lamps, remote/local group and the value readout from the driver's state.
#include "mainform.h"

#include "controltag.h"

#include <QLabel>
#include <QPushButton>
#include <algorithm>

namespace {
const QColor lime(0, 255, 0);
const QColor red(255, 0, 0);
const QColor yellow(255, 255, 0);
} // namespace

void TMainForm::RefreshStatus()
{
    if (!FDriver->FConnected) {
        Panel6->hide();
        RemotePanel->hide();
        ReportButton->hide();
        return;
    }
    Panel6->show();

    // The readout shows nothing new while no parameter tab (or no channel) is selected.
    const int c = RadioGroup1->ItemIndex() + 1;
    if (c >= 1 && c <= 4 && FParam >= 1 && FParam <= 6) {
        Label1->setText(QString::fromStdString(FDriver->FormatValue(c, FParam)));
        Label2->setText(QString::fromLatin1(FDriver->channel(c).param(FParam).UnitStr.c_str()));
        Label2->adjustSize();
    }

    if (FDriver->FRemote) {
        ReportButton->show();
        RemotePanel->show();
        StateLabel->setText(QStringLiteral("Remote"));
        RemoteShape->setBrushColor(lime);
    } else {
        ReportButton->hide();
        RemotePanel->hide();
        StateLabel->setText(QStringLiteral("Local"));
        RemoteShape->setBrushColor(buttonFace());
    }

    // Never past the four channel objects, whatever count the instrument reported.
    const int rows = std::clamp(FDriver->FChannelCount, 0, 4);
    for (int i = 1; i <= rows; ++i) {
        const TSLDChannel& ch = FDriver->channel(i);
        const QColor lamp = ch.FSldError ? red : ch.FSldGood ? lime : buttonFace();
        PaintGlyph(FSLDButtons[i], lamp);
        FLimitShapes[i]->setBrushColor(ch.FLimit ? yellow : buttonFace());
    }
    if (FDriver->FChannelCount == 1)
        PaintGlyph(SLDsBitBtn, FDriver->channel(1).FMode ? lime : buttonFace());
}

void TMainForm::PaintGlyph(GlyphButton* button, const QColor& colour)
{
    const int t = Tag(button);
    if (t < 0 || t >= static_cast<int>(FGlyphColors.size()))
        return; // only the lamp buttons (tags 0 to 4) carry a painted glyph
    if (FGlyphColors[t].rgb() == colour.rgb())
        return;
    button->paintLamp(colour);
    FGlyphColors[t] = colour;
}
