// Readers' figures: a whole PDF rendered by _load_pdf, and the white-edge crop
// of a 600-dpi A4 page. Also writes the benchmark's A4 documents.
//   bench_lecteurs generer <sortie.pdf> <pages>
//   bench_lecteurs pdf <fichier.pdf> <dpi>
//   bench_lecteurs rognage
//   bench_lecteurs arret <fichier.pdf>   (stop requested while the pages render)
//   bench_lecteurs texte <fichier.txt>   (a long text: loaded or refused)
#include "app/config.h"
#include "import/erreurs.h"
#include "import/lecture_pdf.h"
#include "import/lecture_texte.h"
#include "import/rendu.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// Elapsed time in milliseconds, with a fraction, taken from the timer's nanosecond count.
double ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// A 1600 × 1066 synthetic picture whose bands shift with the seed, so each page's photo differs.
QImage photo(int graine)
{
    QImage image(1600, 1066, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *ligne = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            ligne[x] = qRgb((x / 7 + graine * 13) & 255, (y / 5 + graine * 29) & 255, ((x * y) / 97 + graine) & 255);
    }
    return image;
}

// Draws a framed chart into zone: a 61-point curve whose heights come from a generator seeded with
// graine, so the same page always gets the same curve, then twelve rising bars.
void graphique(QPainter &p, const QRectF &zone, int graine)
{
    QRandomGenerator hasard{quint32(graine)};
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(zone);
    QPainterPath courbe;
    courbe.moveTo(zone.bottomLeft());
    for (int i = 0; i <= 60; ++i)
        courbe.lineTo(zone.left() + zone.width() * i / 60, zone.bottom() - zone.height() * hasard.bounded(1.0));
    p.setPen(QPen(QColor(30, 80, 200), 1.5));
    p.drawPath(courbe);
    // Bars step by (width − 20) / 12 but are only (width − 20) / 14 wide, which leaves gaps; at
    // width 455 the step is 36.25 and a bar about 31.1, and the hues run from 0 to 330.
    for (int i = 0; i < 12; ++i)
        p.fillRect(QRectF(zone.left() + 10 + i * (zone.width() - 20) / 12, zone.bottom() - 40 - i * 8,
                          (zone.width() - 20) / 14, 40 + i * 8),
                   QColor::fromHsv(i * 30, 160, 200));
}

// A4 pages of justified text, a photograph every other page, a chart every fifth.
int generer(const QString &sortie, int pages)
{
    // At 72 dpi one painter unit is one point, so coordinates match the 595 × 842-point A4 page;
    // with zero margins the painter's origin is the page's corner.
    QPdfWriter pdf(sortie);
    pdf.setResolution(72);
    pdf.setPageSize(QPageSize(QSizeF(595, 842), QPageSize::Point));
    pdf.setPageMargins({});
    QPainter p(&pdf);
    QFont police("DejaVu Serif", 10);
    p.setFont(police);
    const QString phrase = QStringLiteral("Le texte courant de la page, composé en romain, suit ses lignes "
                                          "d'une marge à l'autre sans s'arrêter. ");
    // The writer starts on a page, so newPage is called only from the second page on.
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            pdf.newPage();
        // y is where the next block starts. Page 0 gets the photo (60 to 363, y becomes 380) and
        // the chart (y becomes 580), which leaves 200 points of text; a page with neither has text
        // from 60, 720 points tall.
        double y = 60;
        if (i % 2 == 0) {
            p.drawImage(QRectF(70, y, 455, 303), photo(i));
            y += 320;
        }
        if (i % 5 == 0) {
            graphique(p, QRectF(70, y, 455, 180), i);
            y += 200;
        }
        p.setPen(Qt::black);
        QString texte;
        // Forty copies of the sentence make one long paragraph, wrapped and justified inside the
        // box.
        for (int k = 0; k < 40; ++k)
            texte += phrase;
        p.drawText(QRectF(70, y, 455, 780 - y), Qt::TextWordWrap | Qt::AlignJustify, texte);
        // The page number, counted from 1, is centred in a band at y = 800.
        p.drawText(QRectF(0, 800, 595, 20), Qt::AlignCenter, QString::number(i + 1));
    }
    return 0;
}

// Only the load is timed; the dpi is stored in the temporary settings under render_dpi before the
// timer starts.
int rendre(const QString &fichier, int dpi)
{
    config::ecrire("render_dpi", dpi);
    QElapsedTimer t;
    t.start();
    const Resultat pages = lecture_pdf::_load_pdf(fichier);
    const double duree = ms(t);
    qint64 pixels = 0;
    // Pixels are summed in 64 bits: an A4 page at 600 dpi is about 4960 × 7020 pixels, so a
    // hundred pages come to some 3.5 billion, past a 32-bit int.
    for (const Original &page : pages)
        pixels += qint64(page.width()) * page.height();
    std::printf("pages %lld  première %dx%d  pixels %.1f M  temps %.0f ms\n", qlonglong(pages.size()),
                pages.value(0).width(), pages.value(0).height(), double(pixels) / 1e6, duree);
    return 0;
}

// Each case is a white page of the 600-dpi A4 size holding one green rectangle, and 3543 × 2362
// pixels is 15 × 10 cm at 600 dpi. The crop runs 15 times, and the median is the 8th of the sorted
// times.
int rognage()
{
    const QSize a4 = rendu::_render_size_for(595, 842, 600);
    struct Cas {
        const char *nom;
        QRect contenu;
    };
    const Cas cas[] = {
        {"photo 10 x 15 cm sur la page", QRect(700, 900, 3543, 2362)},
        {"contenu à 95 % (copie presque entière)", QRect(120, 170, a4.width() - 240, a4.height() - 340)},
        {"page pleine (rendue telle quelle)", QRect(20, 20, a4.width() - 40, a4.height() - 40)},
    };
    for (const Cas &c : cas) {
        QImage page(a4, QImage::Format_RGB32);
        page.fill(Qt::white);
        // The temporary painter ends with this statement, so the rectangle is fully drawn before
        // the crops read the page.
        QPainter(&page).fillRect(c.contenu, QColor(40, 90, 60));
        QList<double> temps;
        QSize taille;
        for (int i = 0; i < 15; ++i) {
            QElapsedTimer t;
            t.start();
            const QImage coupe = lecture_pdf::_rogner_bords_blancs(page);
            temps.append(ms(t));
            // Every run crops the same page, so the last result's size stands for all of them.
            taille = coupe.size();
        }
        std::sort(temps.begin(), temps.end());
        std::printf("rognage %dx%d, %s : médiane %.1f ms (min %.1f, max %.1f) -> %dx%d\n", a4.width(), a4.height(),
                    c.nom, temps[temps.size() / 2], temps.first(), temps.last(), taille.width(), taille.height());
    }
    return 0;
}

// Time from the stop request, made once the reader is well into the pages,
// to the end of its thread: what closing the home window waits for.
int arret(const QString &fichier)
{
    // Five runs, each loading the PDF on its own thread. The timer starts after the 400 ms wait,
    // just before the stop request, so it measures only from request to thread end.
    QList<double> temps;
    for (int i = 0; i < 5; ++i) {
        // An ErreurLecture from the load is caught inside the thread, so a failed or stopped read
        // ends it quietly. wait() returns once the thread has finished, before the unique_ptr
        // deletes it.
        std::unique_ptr<QThread> fil(QThread::create([&] {
            try {
                lecture_pdf::_load_pdf(fichier);
            } catch (const ErreurLecture &) {
            }
        }));
        fil->start();
        QThread::msleep(400);
        QElapsedTimer t;
        t.start();
        fil->requestInterruption();
        fil->wait();
        temps.append(ms(t));
    }
    // Of five sorted times, the median is the third and the maximum the last.
    std::sort(temps.begin(), temps.end());
    std::printf("arrêt pendant le rendu : médiane %.0f ms (max %.0f ms ; objectif < 1000 ms)\n", temps[temps.size() / 2],
                temps.last());
    return 0;
}

// Times the text load with a .txt extension whatever the outcome: a loaded file prints its page
// count, and a refused one prints the first line of the error's message.
int texte(const QString &fichier)
{
    QElapsedTimer t;
    t.start();
    QString issue;
    try {
        issue = QStringLiteral("%1 pages").arg(lecture_texte::_load_text_doc(fichier, QStringLiteral(".txt")).size());
    } catch (const ErreurLecture &e) {
        issue = e.message().section(QLatin1Char('\n'), 0, 0);
    }
    std::printf("texte : %.0f ms -> %s\n", ms(t), qPrintable(issue));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // A GUI application without widgets is enough for QPdfWriter, QPainter and fonts.
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTemporaryDir maison;
    qputenv("HOME", maison.path().toLocal8Bit()); // never the user's settings
    config::recharger();
    // Each mode needs its exact argument count, and numbers go through toInt, which gives 0 for
    // text that is not a number. Anything else prints the usage and exits with 2.
    if (args.size() == 4 && args[1] == "generer")
        return generer(args[2], args[3].toInt());
    if (args.size() == 4 && args[1] == "pdf")
        return rendre(args[2], args[3].toInt());
    if (args.size() == 2 && args[1] == "rognage")
        return rognage();
    if (args.size() == 3 && args[1] == "arret")
        return arret(args[2]);
    if (args.size() == 3 && args[1] == "texte")
        return texte(args[2]);
    std::fprintf(stderr, "usage: bench_lecteurs generer <sortie.pdf> <pages> | pdf <fichier.pdf> <dpi> | rognage | arret <fichier.pdf> | texte <fichier.txt>\n");
    return 2;
}
