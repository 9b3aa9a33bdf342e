// The seven modeless structure dialogs of the Show menu. Each is created on
// first use after a file has been loaded and is owned by the main window.
#pragma once

#include <QtWidgets/QDialog>

class hiDialog : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;
    ~hiDialog() override;
};

class mlDialog : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;
    ~mlDialog() override;
};

class sdiDialog : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;
    ~sdiDialog() override;
};

class tiiDialog : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;
    ~tiiDialog() override;
};

class piiDialog : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;
    ~piiDialog() override;
};

class fiiDialog : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;
    ~fiiDialog() override;
};

class miiDialog : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;
    ~miiDialog() override;
};

