#pragma once

#include <QProxyStyle>

// The menu bar's look where the platform style falls short:
// - entries after a separator stand at the right end of the bar (the style hint Qt's menu bar
//   asks before it places them there), so About can stand there and still be an entry of the
//   bar that the arrow keys reach;
// - Alt moves into the bar from the keyboard, and the entry chosen then is highlighted even
//   before its menu opens (Fusion highlights an entry only while its menu is open).
class MenuBarStyle : public QProxyStyle {
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
};
