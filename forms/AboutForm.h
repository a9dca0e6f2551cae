#pragma once

class ClickLabel;
class QDialog;
class QFrame;
class QLabel;

// The layout of the About window: a black panel with bevels, the logo on the left, the product
// name, version and credits in white on the right, and the "Cya" text that closes the window.
struct AboutForm {
    QFrame* panel = nullptr;
    QLabel* logo = nullptr;
    QLabel* productName = nullptr;
    QLabel* version = nullptr;
    QLabel* copyright = nullptr;
    QLabel* comments = nullptr;
    ClickLabel* closeLabel = nullptr;

    void setupUi(QDialog* window);
};
