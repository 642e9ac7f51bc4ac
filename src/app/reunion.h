#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>

class MainWindow;
namespace remise {
class Guichet;
}

/// The open window's side of the hand-over: received prints handed over by a new
/// process wait in a queue, in arrival order, and come in one at a time as soon as the
/// window is free: on the home window they load as if opened, in the workshop they are
/// added as its add button adds. Nothing comes in during a load, an addition, a dialog,
/// a save or a gesture of the mouse.
class Reunion : public QObject
{
    Q_OBJECT
public:
    /// How often a waiting print looks whether the window has become free, ms.
    static constexpr int INTERVALLE_MS = 150;
    /// How often a window that another one keeps from listening tries again, ms.
    static constexpr int RELEVE_MS = 2000;

    /// Listens at `adresse` for `fenetre`, of which it is a child.
    Reunion(MainWindow *fenetre, const QString &adresse);
    /// Prints still waiting open windows of their own: a taken print is never lost.
    ~Reunion() override;

    /// Whether this window receives prints (another window may already do so).
    bool ecoute() const;
    QStringList en_attente() const { return file_; }

    /// Opens a print in a program of its own; the program's executable by default.
    std::function<void(const QString &chemin)> ouvrir_a_part;

signals:
    /// A print was taken and waits in the queue.
    void recue(const QString &chemin);
    /// A print left the queue for the home window (`atelier` false) or the workshop.
    void livree(const QString &chemin, bool atelier);

private:
    bool accueillir(const QString &chemin);
    void distribuer();

    MainWindow *fenetre_;
    remise::Guichet *guichet_;
    QStringList file_;
    QTimer minuteur_;
    /// While another window listens: this one takes over once that one has gone.
    QTimer releve_;
};
