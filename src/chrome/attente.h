#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

class QLabel;
class QPainter;

/// The two printing machines fading into each other on the waiting card.
class FonduAttente : public QWidget
{
    Q_OBJECT
public:
    static constexpr int PAUSE = 2000;
    static constexpr int FONDU = 900;
    static constexpr int INTERVALLE = 33;

    struct Position {
        int courante;
        int suivante;
        double progres; ///< 0 while the current picture stands alone, up to 1 at the end of the fade
    };
    /// Where the loop stands `t` milliseconds after the start, with `n` pictures.
    static Position position(qint64 t, int n);

    explicit FonduAttente(QWidget *parent = nullptr);
    /// Pictures given rather than the built-in ones (tests).
    FonduAttente(const QList<QPixmap> &images, QWidget *parent);

    void demarrer();
    void arreter();
    bool anime() const { return minuteur_.isActive(); }
    /// Paints the crossfade as it stands `t` milliseconds after the start.
    void peindre(QPainter &painter, qint64 t) const;
    const QList<QPixmap> &prets() const { return prets_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void preparer();

    QList<QPixmap> images_;
    QList<QPixmap> prets_;
    QElapsedTimer horloge_;
    QTimer minuteur_;
};

/// The dark veil with its card laid over a window while files load; shown
/// only when the load lasts beyond the grace delay.
class LoadingOverlay : public QWidget
{
    Q_OBJECT
public:
    static constexpr int DELAI_GRACE = 350;
    static constexpr int COTE_CARTE = 380;
    static const QStringList &_MESSAGES();

    explicit LoadingOverlay(QWidget *parent);

    /// Shows the overlay unless `stop` comes within `delai` ms, with the rotating messages.
    void start(int delai = DELAI_GRACE);
    /// Shows `texte` (how far the work has gone) instead of the rotating messages, and
    /// hides the hint, until the next `start`.
    void progression(const QString &texte);
    void stop();

    QWidget *carte() const { return carte_; }
    QLabel *message() const { return message_; }
    QLabel *indice() const { return indice_; }
    FonduAttente *fondu() const { return fondu_; }
    bool en_attente() const { return grace_.isActive(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void montrer();
    void message_suivant();

    QWidget *carte_;
    QPixmap ombre_carte_; ///< blurred once: an effect on the card would blur again at every frame
    FonduAttente *fondu_;
    QLabel *message_;
    QLabel *indice_;
    int compteur_ = 0;
    bool progression_ = false;
    QTimer messages_;
    QTimer grace_;
};
