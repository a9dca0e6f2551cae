#pragma once

class ClickLabel;
class QDialog;
class QFrame;
class QLabel;

// The layout of the About window: a black panel with bevels, the logo on the left, the product
// name, version and credits in white on the right, and the "Cya" text that closes the window.
struct AboutForm {
    QFrame* Panel1 = nullptr;
    QLabel* Logo = nullptr;
    QLabel* ProductName = nullptr;
    QLabel* Version = nullptr;
    QLabel* Copyright = nullptr;
    QLabel* Comments = nullptr;
    ClickLabel* OK = nullptr;

    void setupUi(QDialog* window);
};
