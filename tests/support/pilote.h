#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QObject>
#include <QPushButton>
#include <QTimer>

#include <deque>
#include <functional>

/// Drives the program's real modal dialogs in tests: each step waits for a
/// modal window that it accepts (returns true), then the next step waits.
class Pilote : public QObject
{
public:
    using Etape = std::function<bool(QWidget *)>;

    Pilote()
    {
        connect(&minuteur_, &QTimer::timeout, this, [this] { avancer(); });
        minuteur_.start(15);
    }

    Pilote &puis(Etape etape)
    {
        etapes_.push_back(std::move(etape));
        return *this;
    }

    bool fini() const { return etapes_.empty(); }
    int restantes() const { return int(etapes_.size()); }
    QStringList journal;

    /// Clicks the button of the dialog whose object name is `nom`.
    static Etape cliquer(const QString &nom)
    {
        return [nom](QWidget *w) {
            auto *b = w->findChild<QPushButton *>(nom);
            if (!b || !b->isVisible())
                return false;
            QTimer::singleShot(0, b, &QPushButton::click);
            return true;
        };
    }

    /// Chooses `chemin` in the next file dialog.
    static Etape fichier(const QString &chemin)
    {
        return [chemin](QWidget *w) {
            auto *d = qobject_cast<QFileDialog *>(w);
            if (!d)
                return false;
            d->setDirectory(QFileInfo(chemin).absolutePath());
            d->selectFile(QFileInfo(chemin).fileName());
            // selectFile leaves a focused name field alone: write the name there too.
            if (auto *nom = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                nom->setText(QFileInfo(chemin).fileName());
            QTimer::singleShot(0, d, [d] { QMetaObject::invokeMethod(d, "accept"); });
            return true;
        };
    }

    /// Cancels the next file dialog.
    static Etape annuler_fichier()
    {
        return [](QWidget *w) {
            auto *d = qobject_cast<QFileDialog *>(w);
            if (!d)
                return false;
            QTimer::singleShot(0, d, &QDialog::reject);
            return true;
        };
    }

    /// Closes the next message box, noting its title and text in `journal`.
    Etape message()
    {
        return [this](QWidget *w) {
            auto *m = qobject_cast<QMessageBox *>(w);
            if (!m)
                return false;
            journal << m->windowTitle() + "|" + m->text();
            QTimer::singleShot(0, m, &QDialog::accept);
            return true;
        };
    }

    /// Answers the next message box with `bouton`, noting its title and text in `journal`.
    Etape repondre(QMessageBox::StandardButton bouton)
    {
        return [this, bouton](QWidget *w) {
            auto *m = qobject_cast<QMessageBox *>(w);
            if (!m || !m->button(bouton))
                return false;
            journal << m->windowTitle() + "|" + m->text();
            QTimer::singleShot(0, m->button(bouton), &QAbstractButton::click);
            return true;
        };
    }

    /// Clicks the button labelled `texte` in the next message box, noting its title and text in `journal`.
    Etape bouton(const QString &texte)
    {
        return [this, texte](QWidget *w) {
            auto *m = qobject_cast<QMessageBox *>(w);
            if (!m)
                return false;
            for (QAbstractButton *b : m->buttons())
                if (b->text() == texte) {
                    journal << m->windowTitle() + "|" + m->text();
                    QTimer::singleShot(0, b, &QAbstractButton::click);
                    return true;
                }
            return false;
        };
    }

    /// Presses Escape in the next dialog whose window title is `titre`.
    static Etape echap(const QString &titre)
    {
        return [titre](QWidget *w) {
            auto *d = qobject_cast<QDialog *>(w);
            if (!d || d->windowTitle() != titre)
                return false;
            QTimer::singleShot(0, d, &QDialog::reject);
            return true;
        };
    }

private:
    void avancer()
    {
        if (etapes_.empty())
            return;
        QWidget *w = QApplication::activeModalWidget();
        if (!w || w == dernier_ || !w->isVisible())
            return;
        if (etapes_.front()(w)) {
            dernier_ = w;
            etapes_.pop_front();
            // A dialog may come back as the same widget (the workshop shown again).
            QTimer::singleShot(60, this, [this] { dernier_ = nullptr; });
        }
    }

    QTimer minuteur_;
    std::deque<Etape> etapes_;
    QWidget *dernier_ = nullptr;
};
