#pragma once

#include <QGraphicsView>
#include <QTimer>

class PrintEditorDialog;

/// The work surface of the workshop: zoom, and the schedule that switches the
/// elements between fast rendering during gestures and fine rendering after.
class EditorView : public QGraphicsView
{
    Q_OBJECT
public:
    static constexpr double ZOOM_MIN = 0.05;
    static constexpr double ZOOM_MAX = 4.0;
    static constexpr double ZOOM_STEP = 1.15;
    /// Milliseconds between the end of a gesture and the fine rendering.
    static constexpr int DELAI_RENDU_FIN = 160;
    static constexpr int SEUIL_CLIC = 4;
    static constexpr double ECART_COLLAGE = 12;

    explicit EditorView(QGraphicsScene *scene, QWidget *parent = nullptr);

    /// The workshop window, set by it right after constructing the view.
    PrintEditorDialog *hote = nullptr;

    /// A continuous manipulation begins: fast rendering, no fine rendering pending.
    void debut_rendu_rapide();
    /// A manipulation has ended: the fine rendering follows DELAI_RENDU_FIN later.
    void programmer_rendu_fin();
    /// Forgets the cached desk background and repaints.
    void rafraichir_fond();
    bool rendu_fin_programme() const { return rendu_fin_.isActive(); }

    /// A zoom factor in whole percent, halves going to the even number.
    static int pourcentage(double zoom);

signals:
    /// The wheel changed the zoom: the new zoom in percent.
    void zoomChanged(int pourcent);

protected:
    void wheelEvent(QWheelEvent *event) override;
    void drawBackground(QPainter *painter, const QRectF &rect) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void rendu_fin();

    QTimer rendu_fin_;
};
