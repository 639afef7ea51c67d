#pragma once

#include <QGroupBox>
#include <QStringList>

class QAbstractButton;
class QButtonGroup;

// A group of radio buttons stacked top to bottom; ItemIndex is the checked item (-1 for none).
class RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit RadioGroup(QWidget* parent = nullptr);

    void setItems(const QStringList& items);
    int ItemIndex() const;
    void setItemIndex(int index);
    QAbstractButton* item(int index) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeItems();

    QButtonGroup* buttons_;
};
