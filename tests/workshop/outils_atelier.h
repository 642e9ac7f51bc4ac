#pragma once

// Helpers shared by the workshop tests: images, pointer gestures, modal dialogs.

#include "workshop/editor_view.h"
#include "workshop/paper_item.h"
#include "workshop/print_editor_dialog.h"
#include "workshop/resizable_pixmap_item.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QImage>
#include <QPixmap>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace outils {

inline QPixmap image(int w, int h, QColor couleur = Qt::darkGreen)
{
    QImage i(w, h, QImage::Format_RGB32);
    i.fill(couleur);
    return QPixmap::fromImage(i);
}

/// An element of exactly w × h scene units at `position`, added to the workshop.
inline ResizablePixmapItem *poser(PrintEditorDialog &atelier, const QPointF &position, int w = 100,
                                  int h = 80, QColor couleur = Qt::darkGreen)
{
    auto *element = new ResizablePixmapItem(image(w, h, couleur));
    atelier.scene->addItem(element);
    element->setPos(position);
    return element;
}

inline QPointF centre(const QGraphicsItem *item, const QRectF &rect)
{
    return item->mapRectToScene(rect).center();
}

inline QPointF centre(const ResizablePixmapItem *element)
{
    return centre(element, element->rect);
}

/// The viewport point showing scene point `p`.
inline QPoint ecran(const EditorView *vue, const QPointF &p)
{
    return vue->mapFromScene(p);
}

/// A left (or other) drag on the viewport in `pas` steps, from `de` to `a`.
inline void glisser(EditorView *vue, QPoint de, QPoint a, Qt::MouseButton bouton = Qt::LeftButton,
                    Qt::KeyboardModifiers touches = {}, int pas = 4)
{
    QWidget *cible = vue->viewport();
    QTest::mousePress(cible, bouton, touches, de);
    for (int i = 1; i <= pas; ++i)
        QTest::mouseMove(cible, de + (a - de) * i / pas);
    QTest::mouseRelease(cible, bouton, touches, a);
}

/// Runs `agir` on the next modal dialog of type T, once it is up.
template<typename T>
void quand_modal(QObject *contexte, std::function<void(T *)> agir)
{
    auto *minuteur = new QTimer(contexte);
    QObject::connect(minuteur, &QTimer::timeout, contexte, [minuteur, agir] {
        if (auto *boite = qobject_cast<T *>(QApplication::activeModalWidget())) {
            minuteur->stop();
            minuteur->deleteLater();
            agir(boite);
        }
    });
    minuteur->start(10);
}

/// The sheets' page rectangles, in row order.
inline QList<QRectF> rects(const PrintEditorDialog &atelier)
{
    QList<QRectF> liste;
    for (PaperItem *feuille : atelier.papers)
        liste << feuille->scene_page_rect();
    return liste;
}

} // namespace outils
