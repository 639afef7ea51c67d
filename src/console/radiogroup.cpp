/*
 * Wraps a group box around an exclusive button group whose button ids are the item positions, so
 * the checked id is the item index and -1 means none. setItems rebuilds the buttons from scratch,
 * and placeItems lays them out again whenever the items change or the box is resized.
 */
#include "radiogroup.h"

#include <QButtonGroup>
#include <QRadioButton>

RadioGroup::RadioGroup(QWidget* parent) : QGroupBox(parent), buttons_(new QButtonGroup(this))
{
    buttons_->setExclusive(true);
}

void RadioGroup::setItems(const QStringList& items)
{
    for (auto* b : buttons_->buttons()) {
        buttons_->removeButton(b);
        delete b;
    }
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], this);
        b->setObjectName(QStringLiteral("%1Item%2").arg(objectName()).arg(i));
        buttons_->addButton(b, i);
        b->show();
    }
    placeItems();
}

int RadioGroup::ItemIndex() const
{
    return buttons_->checkedId();
}

void RadioGroup::setItemIndex(int index)
{
    if (auto* b = buttons_->button(index))
        b->setChecked(true);
}

QAbstractButton* RadioGroup::item(int index) const
{
    return buttons_->button(index);
}

void RadioGroup::resizeEvent(QResizeEvent* event)
{
    QGroupBox::resizeEvent(event);
    placeItems();
}

// Spreads the items evenly over the area below the group's caption line.
void RadioGroup::placeItems()
{
    const auto list = buttons_->buttons();
    if (list.isEmpty())
        return;
    const int top = 12;
    // Rows share the height left below the caption and a 4-pixel bottom margin; a height of 96
    // with four items gives (96 - 12 - 4) / 4 = 20, so rows start at y 12, 32, 52 and 72.
    const int rowHeight = (height() - top - 4) / static_cast<int>(list.size());
    for (auto* b : list) {
        const int i = buttons_->id(b);
        b->setGeometry(8, top + i * rowHeight, width() - 12, rowHeight);
    }
}
