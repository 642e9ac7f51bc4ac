/*
 * Drives the options dialog through its real buttons, file dialogs, colour dialogs and message
 * boxes, then checks what reached the settings file and what only the dialog holds. Each test
 * queues Pilote steps with puis before a modal exec or a button click. Each step is a callable
 * that looks at a widget and returns false when it is not the one it waits for. Otherwise it acts
 * on that widget through a zero-delay timer, so the step returns before the widget closes. HOME
 * points into a temporary folder, and the settings file is removed and reloaded before each test,
 * so a test that writes nothing starts from the defaults. Printer actions reach the dialog as
 * ActionsImprimante callbacks: either plain lambdas, or calls into driver_velinor over an
 * EnvironnementFactice.
 */
#include "app/theme.h"
#include "app/config.h"
#include "home/main_window.h"
#include "options/imprimante_options.h"
#include "options/ligne_couleur.h"
#include "options/options_dialog.h"
#include "options/reglages.h"
#include "chrome/aide_dialog.h"
#include "chrome/apparence.h"
#include "chrome/molette.h"
#include "workshop/editor_view.h"
#include "workshop/print_editor_dialog.h"

#include "printer/driver_velinor.h"
#include "printer/plateforme_factice.h"
#include "support/pilote.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <QtTest/qtestspontaneevent.h>

#include <stdexcept>

using config::Json;

namespace {

// Lists keys in the order the Json iterator yields them. The export test compares this with a list
// that is not alphabetical, so the order is part of what it checks.
QStringList cles(const Json &objet)
{
    QStringList l;
    for (auto it = objet.begin(); it != objet.end(); ++it)
        l << QString::fromStdString(it.key());
    return l;
}

// Reads the settings as stored, so a test can tell what was written to disk from what only the
// dialog holds.
Json sur_disque()
{
    return config::load_config();
}

template <typename T>
T *enfant(QWidget *w, const char *nom)
{
    // findChild searches the whole tree by object name. A missing name aborts the run with qFatal
    // instead of returning null, so callers can chain on the result.
    T *t = w->findChild<T *>(QLatin1String(nom));
    if (!t)
        qFatal("no child %s", nom);
    return t;
}

/// The message boxes a test closes, with their icons: an information box and a critical
/// one must not pass for each other.
struct Boites {
    // One entry per closed box, in the order the boxes came, parallel to icones.
    QStringList textes; ///< "title|text"
    QList<QMessageBox::Icon> icones;

    /// Closes the next message box, noting it.
    Pilote::Etape suivante()
    {
        return [this](QWidget *w) {
            auto *m = qobject_cast<QMessageBox *>(w);
            // Question boxes are left to the steps that answer Yes or No, so this step only takes
            // the outcome box that follows them.
            if (!m || m->icon() == QMessageBox::Question)
                return false;
            textes << m->windowTitle() + "|" + m->text();
            icones << m->icon();
            // Accepting through a zero-delay timer lets the step return true before the box
            // closes.
            QTimer::singleShot(0, m, &QDialog::accept);
            return true;
        };
    }
};

/// A step that runs `f` on the options dialog when it is the modal window.
Pilote::Etape sur_options(std::function<void(OptionsDialog *)> f)
{
    // Returns false for any other window, so that window is not taken by this step.
    return [f](QWidget *w) {
        auto *d = qobject_cast<OptionsDialog *>(w);
        if (!d)
            return false;
        // The timer uses d as its context object, so f is dropped if the dialog is destroyed
        // before the timer fires.
        QTimer::singleShot(0, d, [d, f] { f(d); });
        return true;
    };
}

/// A step that clicks the swatch of colour row `nom`.
Pilote::Etape pastille(const char *nom)
{
    // The swatch opens a colour dialog, so the step queued after this one must be couleur().
    return sur_options([nom](OptionsDialog *d) { enfant<options::LigneCouleur>(d, nom)->pastille()->click(); });
}

/// A step that picks `couleur` in the next colour dialog.
Pilote::Etape couleur(const QColor &couleur)
{
    return [couleur](QWidget *w) {
        auto *d = qobject_cast<QColorDialog *>(w);
        if (!d)
            return false;
        // Setting the current colour before accepting makes the dialog return that colour, as a
        // user's pick would.
        d->setCurrentColor(couleur);
        QTimer::singleShot(0, d, &QDialog::accept);
        return true;
    };
}

/// A step that notes where the next file dialog opened, then cancels it.
Pilote::Etape noter_depart(QString *dossier, QString *fichier)
{
    // Both pointers must outlive the step, because they are written when the file dialog shows up.
    return [dossier, fichier](QWidget *w) {
        auto *d = qobject_cast<QFileDialog *>(w);
        if (!d)
            return false;
        *dossier = d->directory().absolutePath();
        *fichier = d->selectedFiles().value(0);
        // Rejecting leaves the dialog's fields and the settings untouched, so only the starting
        // place is observed.
        QTimer::singleShot(0, d, &QDialog::reject);
        return true;
    };
}

} // namespace

class TstOptionsDialog : public QObject
{
    Q_OBJECT

    QTemporaryDir maison_;

    // Saves, then reloads, so the file and the settings the dialog reads agree before any dialog
    // is built. A failing QVERIFY returns from this helper only, not from the calling test.
    void ecrire_reglages(const Json &reglages)
    {
        QVERIFY(config::save_config(reglages));
        config::recharger();
    }

    // Truncate lets data rows reuse one file name. The QFile closes at the end of scope, which
    // flushes the bytes before the path is handed to the dialog.
    QString fichier_json(const QString &nom, const QByteArray &contenu)
    {
        const QString chemin = maison_.filePath(nom);
        QFile f(chemin);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write %s", qPrintable(chemin));
        f.write(contenu);
        return chemin;
    }

    /// Imports `chemin` through the real boxes, then leaves with `sortie` ("annuler" or "enregistrer").
    QStringList importer_puis(OptionsDialog &d, const QString &chemin, const char *sortie,
                              std::function<void(OptionsDialog *)> pendant = {})
    {
        Pilote p;
        // Click Importer, answer the file dialog with chemin, then take the box the import shows.
        // pendant runs after that box, while the dialog is still open, and the exit button comes
        // last.
        p.puis(Pilote::cliquer("importer")).puis(Pilote::fichier(chemin)).puis(p.message());
        if (pendant)
            p.puis(sur_options(pendant));
        p.puis(Pilote::cliquer(sortie));
        d.exec();
        // An unplayed step only warns here. Callers check the returned journal, whose entries read
        // "title|text".
        if (!p.fini())
            qWarning("%d step(s) not played", p.restantes());
        return p.journal;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(maison_.isValid());
        // Points HOME at maison_ before any dialog exists, for the whole run.
        qputenv("HOME", maison_.path().toLocal8Bit());
        qputenv("LOCALAPPDATA", ""); // the printer's files go under the home folder too
        qputenv("XDG_DATA_HOME", "");
        // The machine's own print service is never asked: no CUPS answers here.
        qputenv("CUPS_SERVER", maison_.filePath("pas_de_cups.sock").toLocal8Bit());
        // Installed once on the application, before any test builds a window.
        molette::poser(qobject_cast<QApplication *>(qApp));
    }

    void init()
    {
        // Removing the file and then reloading resets both the disk and the loaded settings. A
        // test that saves nothing therefore sees the defaults, where render_dpi is 300.
        QFile::remove(config::chemin_config());
        config::recharger();
    }

    // Ties go to the lower quality. 500 is 100 away from both 400 and 600 and shows 400. 225 is 75
    // away from 150 and 300 and shows 150. The text "350" is read as a number, is 50 away from 300
    // and 400, and shows 300. 1000 lies above every entry and shows 600. A missing key shows the
    // 300 entry.
    void qualite_la_plus_proche_data()
    {
        QTest::addColumn<Json>("stocke");
        QTest::addColumn<QString>("montre");
        QTest::newRow("123") << Json(123) << "Écran — 96 ppp (rapide)";
        QTest::newRow("500, à égale distance") << Json(500) << "Fine — 400 ppp";
        QTest::newRow("1000") << Json(1000) << "Maximale — 600 ppp  (lourd)";
        QTest::newRow("225, à égale distance") << Json(225) << "Correcte — 150 ppp";
        QTest::newRow("texte 350") << Json("350") << "Impression — 300 ppp  (recommandé)";
        QTest::newRow("absent") << Json() << "Impression — 300 ppp  (recommandé)";
    }
    void qualite_la_plus_proche()
    {
        QFETCH(Json, stocke);
        QFETCH(QString, montre);
        // Starting from config::defauts means only render_dpi differs. The null row erases the key
        // rather than storing null.
        Json r = config::defauts();
        if (stocke.is_null())
            r.erase("render_dpi");
        else
            r["render_dpi"] = stocke;
        ecrire_reglages(r);
        OptionsDialog d;
        QCOMPARE(enfant<QComboBox>(&d, "render_dpi")->currentText(), montre);
    }

    void enregistrer_ecrit_les_dix_huit_cles_et_applique_le_style()
    {
        // The unknown key checks that a save keeps keys the dialog does not manage ("inconnue"
        // still reads "garde" afterwards).
        ecrire_reglages(Json{{"inconnue", "garde"}, {"scene_bg", "#ABCDEF"}, {"msg_font_size", 11}});
        OptionsDialog d;
        QCOMPARE(enfant<options::LigneCouleur>(&d, "scene_bg")->code(), "#ABCDEF"); // as stored, until changed
        enfant<QSpinBox>(&d, "msg_font_size")->setValue(17);
        // Index 1 of the quality list is saved as 150 below.
        enfant<QComboBox>(&d, "render_dpi")->setCurrentIndex(1);
        enfant<QRadioButton>(&d, "fond_degrade")->setChecked(true);
        // The spaces around the path are trimmed on save.
        enfant<QLineEdit>(&d, "lecteur_pdf")->setText("  /usr/bin/evince  ");
        enfant<QCheckBox>(&d, "ouvrir_pdf_apres")->setChecked(false);
        // Received prints open their own window until asked otherwise.
        QVERIFY(!enfant<QCheckBox>(&d, "reunir_impressions")->isChecked());
        enfant<QCheckBox>(&d, "reunir_impressions")->setChecked(true);
        Pilote p;
        // The only step: the dialog must close through Enregistrer, which exec reports as
        // Accepted.
        p.puis(Pilote::cliquer("enregistrer"));
        QCOMPARE(d.exec(), int(QDialog::Accepted));

        const Json lu = sur_disque();
        QCOMPARE(lu.value("inconnue", ""), "garde");
        // The eighteen keys a save writes. The check is containment, so other keys such as
        // "inconnue" may sit beside them.
        const QStringList attendues = {"dossier_referent", "lecteur_pdf", "ouvrir_pdf_apres", "scene_bg_source",
                                       "scene_bg", "scene_bg_deg1", "scene_bg_deg2", "scene_bg_sens",
                                       "scene_bg_image", "scene_bg_mode", "paper_bg", "titlebar_color",
                                       "msg_font", "msg_font_size", "msg_font_color", "render_dpi",
                                       "driver_rogner_blanc", "reunir_impressions"};
        for (const QString &cle : attendues)
            QVERIFY2(lu.contains(cle.toStdString()), qPrintable(cle));
        QCOMPARE(lu["scene_bg"], "#abcdef"); // saved in its lower-case form
        QCOMPARE(lu["scene_bg_source"], "degrade");
        QCOMPARE(lu["lecteur_pdf"], "/usr/bin/evince");
        QCOMPARE(lu["ouvrir_pdf_apres"], false);
        QCOMPARE(lu["reunir_impressions"], true);
        // The getters already return the saved values right after exec, without this test calling
        // recharger.
        QVERIFY(config::get_reunir_impressions());
        QCOMPARE(lu["render_dpi"], 150);
        QCOMPARE(lu["msg_font_size"], 17);
        // Untouched fields are written too, with their defaults, for example paper_bg and
        // scene_bg_deg2.
        QCOMPARE(lu["paper_bg"], "#e8e8e8");
        QCOMPARE(lu["scene_bg_deg2"], "#000000");
        QCOMPARE(config::get_render_dpi(), 150);
        // The saved font size reaches the application style sheet at once.
        QVERIFY(qApp->styleSheet().contains("font-size: 17pt"));
    }

    void annuler_ne_touche_a_rien()
    {
        OptionsDialog d;
        // Index 4 is a pending choice that must reach neither the file nor config::get_render_dpi.
        enfant<QComboBox>(&d, "render_dpi")->setCurrentIndex(4);
        Pilote p;
        p.puis(Pilote::cliquer("annuler"));
        QCOMPARE(d.exec(), int(QDialog::Rejected));
        // Only the window's own place may have been written, as every window does when it hides.
        if (QFile::exists(config::chemin_config())) {
            const Json lu = sur_disque();
            // Any key besides these four fails the test and is named in the message.
            for (const auto &e : lu.items())
                QVERIFY2(e.key() == "fenetres" || e.key() == "msoffice_word" || e.key() == "libreoffice_soffice"
                             || e.key() == "render_dpi",
                         e.key().c_str());
            if (lu.contains("render_dpi"))
                QCOMPARE(lu["render_dpi"], 300);
        }
        // 300 is the default, still in force after the cancel.
        QCOMPARE(config::get_render_dpi(), 300);
    }

    void export_juste_apres_un_changement_de_couleur()
    {
        // The stored lecteur_pdf and convertisseurs_refuses must not appear in the export, while
        // the stored convertisseurs must.
        ecrire_reglages(Json{{"convertisseurs", {{"gimp", "/usr/bin/gimp"}}},
                             {"lecteur_pdf", "/usr/bin/evince"},
                             {"convertisseurs_refuses", {"word"}}});
        const QString cible = maison_.filePath("export.json");
        OptionsDialog d;
        Pilote p;
        // The colour is picked just before exporting, so the export has to take the dialog's
        // current fields, not the saved settings.
        p.puis(pastille("paper_bg"))
            .puis(couleur(QColor(0x12, 0x34, 0x56)))
            .puis(Pilote::cliquer("exporter"))
            .puis(Pilote::fichier(cible))
            .puis(p.message())
            .puis(Pilote::cliquer("annuler"));
        d.exec();
        QVERIFY(p.fini());
        QCOMPARE(p.journal, QStringList{"Export|Configuration exportée avec succès."});
        QFile f(cible);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray brut = f.readAll();
        const Json e = Json::parse(brut.toStdString());
        // The exact list of seventeen keys, in order. lecteur_pdf, ouvrir_pdf_apres and
        // convertisseurs_refuses are left out even though lecteur_pdf is stored.
        QCOMPARE(cles(e), (QStringList{"convertisseurs", "dossier_referent", "scene_bg", "paper_bg",
                                       "scene_bg_source", "scene_bg_deg1", "scene_bg_deg2", "scene_bg_sens",
                                       "scene_bg_image", "scene_bg_mode", "render_dpi", "driver_rogner_blanc",
                                       "reunir_impressions", "titlebar_color", "msg_font", "msg_font_size", "msg_font_color"}));
        QCOMPARE(e["paper_bg"], "#123456");
        QCOMPARE(e["convertisseurs"], (Json{{"gimp", "/usr/bin/gimp"}}));
        QCOMPARE(e["render_dpi"], 300);
        // The raw bytes show two-space indentation, with paper_bg at the top level.
        QVERIFY(brut.contains("\n  \"paper_bg\""));
        // Nothing was saved: the colour lives only in the dialog and the export.
        QVERIFY(!sur_disque().contains("paper_bg"));
    }

    void import_sans_convertisseurs_oublie_les_chemins_aussitot()
    {
        // Three stored converter paths plus the msoffice_word key. The file imported next has no
        // convertisseurs at all.
        ecrire_reglages(Json{{"convertisseurs",
                              {{"word", "C:/Office/WINWORD.EXE"}, {"libreoffice", "/usr/bin/soffice"},
                               {"gimp", "/usr/bin/gimp"}}},
                             {"msoffice_word", "C:/Office/WINWORD.EXE"}});
        const QString chemin = fichier_json("sans.json", "{\"dossier_referent\": \"/tmp\"}");
        OptionsDialog d;
        Json pendant;
        // pendant reads the file from inside the dialog, after the import box closes and before
        // Annuler is clicked.
        importer_puis(d, chemin, "annuler", [&pendant](OptionsDialog *) { pendant = sur_disque(); });
        // On disk while the dialog is still open, before any save.
        QCOMPARE(pendant["convertisseurs"], (Json{{"gimp", "/usr/bin/gimp"}}));
        QCOMPARE(sur_disque()["convertisseurs"], (Json{{"gimp", "/usr/bin/gimp"}}));
    }

    void import_des_anciennes_cles_leve_les_refus()
    {
        ecrire_reglages(Json{{"convertisseurs_refuses", {"libreoffice", "gimp"}}});
        // Called directly, without the dialog. The libreoffice_soffice key fills
        // convertisseurs["libreoffice"] with its spaces trimmed. libreoffice leaves the refusals
        // while gimp stays refused.
        options::importer_convertisseurs(Json{{"libreoffice_soffice", " /opt/lo/soffice "}});
        const Json lu = sur_disque();
        QCOMPARE(lu["convertisseurs"], (Json{{"libreoffice", "/opt/lo/soffice"}}));
        QCOMPARE(lu["convertisseurs_refuses"], (Json{"gimp"}));

        // Given a convertisseurs object, the result holds only imagemagick. The unknown name, the
        // empty libreoffice path and the earlier libreoffice entry are all gone, and msoffice_word
        // is not taken.
        options::importer_convertisseurs(
            Json{{"convertisseurs", {{"imagemagick", "/usr/bin/magick"}, {"inconnu", "/x"}, {"libreoffice", ""}}},
                 {"msoffice_word", "/ignoree"}});
        QCOMPARE(sur_disque()["convertisseurs"], (Json{{"imagemagick", "/usr/bin/magick"}}));
    }

    void import_puis_annuler_ne_garde_que_les_convertisseurs()
    {
        // The file also sets scene_bg, paper_bg and scene_bg_source, which the import does not
        // take into the fields. msg_font_size is given as a string.
        const QString chemin = fichier_json(
            "complet.json",
            "{\"convertisseurs\": {\"word\": \"D:/Word/winword.exe\"}"
                ", \"dossier_referent\": \"/srv/travail\", \"scene_bg\": \"#ff0000\""
                ", \"paper_bg\": \"#00ff00\", \"scene_bg_source\": \"couleur\", \"render_dpi\": 150"
                ", \"driver_rogner_blanc\": false, \"reunir_impressions\": true"
                ", \"titlebar_color\": \"#336699\""
                ", \"msg_font_size\": \"14\", \"msg_font_color\": \"#ffeeaa\"}");
        OptionsDialog d;
        Json vu;
        QString code_titre;
        const QStringList journal = importer_puis(d, chemin, "annuler", [&](OptionsDialog *o) {
            // valeurs() returns the dialog's current fields as Json, read here while the dialog is
            // still open.
            vu = o->valeurs();
            code_titre = enfant<options::LigneCouleur>(o, "titlebar_color")->code();
        });
        // The information box asks for Enregistrer. Cancelling afterwards keeps only what the
        // import writes at once.
        QCOMPARE(journal, QStringList{"Import|Configuration importée.\nCliquez sur Enregistrer pour l'appliquer."});
        // The fields took what the import takes, and only that.
        QCOMPARE(vu["dossier_referent"], "/srv/travail");
        QCOMPARE(vu["render_dpi"], 150);
        QCOMPARE(vu["driver_rogner_blanc"], false);
        QCOMPARE(vu["reunir_impressions"], true);
        QCOMPARE(vu["titlebar_color"], "#336699");
        QCOMPARE(code_titre, "#336699");
        // The string "14" from the file becomes the integer 14.
        QCOMPARE(vu["msg_font_size"], 14);
        QCOMPARE(vu["msg_font_color"], "#ffeeaa");
        // The three background keys keep their defaults despite the file's values.
        QCOMPARE(vu["scene_bg"], "#1a1c24");
        QCOMPARE(vu["paper_bg"], "#e8e8e8");
        QCOMPARE(vu["scene_bg_source"], "integre");
        // "Annuler": only the converter path survives.
        const Json lu = sur_disque();
        QCOMPARE(lu["convertisseurs"], (Json{{"word", "D:/Word/winword.exe"}}));
        // Each imported field is compared with its default, whether or not the key is present, so
        // an absent key and a written default both pass.
        for (const char *cle : {"dossier_referent", "render_dpi", "driver_rogner_blanc", "reunir_impressions",
                                "titlebar_color",
                                "msg_font_size", "msg_font_color"})
            QVERIFY2(lu.value(cle, Json()) == config::defauts().value(cle, Json()), cle);
    }

    void import_en_echec_data()
    {
        QTest::addColumn<QByteArray>("contenu");
        QTest::addColumn<QString>("raison");
        // Whether the converter paths, which come before the failing key, were already written
        // when the import stopped.
        QTest::addColumn<bool>("convertisseurs_retenus");
        // A cut-off object does not parse. An array parses, but it is not an object.
        QTest::newRow("pas du JSON") << QByteArray("{\"render_dpi\": ") << "le fichier n'est pas au format JSON."
                                     << false;
        QTest::newRow("un tableau") << QByteArray("[1, 2]") << "le fichier ne contient pas un objet JSON." << false;
        // "douze" fails the whole-number check. convertisseurs and dossier_referent come before
        // it, and msg_font_color after it.
        QTest::newRow("taille non entière")
            << QByteArray("{\"convertisseurs\": {\"gimp\": \"/usr/bin/gimp\"}"
                ", \"dossier_referent\": \"/srv/a\", \"msg_font_size\": \"douze\""
                ", \"msg_font_color\": \"#010203\"}")
            << "la taille de police « msg_font_size » n'est pas un nombre entier." << true;
    }
    void import_en_echec()
    {
        QFETCH(QByteArray, contenu);
        QFETCH(QString, raison);
        QFETCH(bool, convertisseurs_retenus);
        const QString chemin = fichier_json("echec.json", contenu);
        OptionsDialog d;
        Json vu;
        const QStringList journal =
            importer_puis(d, chemin, "annuler", [&vu](OptionsDialog *o) { vu = o->valeurs(); });
        // Every failure shows one Erreur box whose text is the fixed prefix followed by the reason
        // from the row.
        QCOMPARE(journal, QStringList{"Erreur|Impossible d'importer :\n" + raison});
        // What came before the failure stays done; what came after did not happen.
        QCOMPARE(sur_disque().contains("convertisseurs"), convertisseurs_retenus);
        // dossier_referent reads "/srv/a" only when the import got past it; otherwise it is the
        // empty value left by init.
        QCOMPARE(vu["dossier_referent"], convertisseurs_retenus ? "/srv/a" : "");
        // msg_font_color comes after the failing key, so it keeps the default.
        QCOMPARE(vu["msg_font_color"], "#c6cee6");
    }

    void parcourir_une_image_coche_l_arriere_plan_personnalise()
    {
        // Starting from the colour source shows that picking an image switches the radio button to
        // fond_fichier by itself.
        ecrire_reglages(Json{{"scene_bg_source", "couleur"}});
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        const QString chemin = maison_.filePath("fond.png");
        QVERIFY(image.save(chemin));
        OptionsDialog d;
        // Tab 1 holds the background controls. Browsing is enabled while the path field is not, so
        // the button can be the way into file mode.
        enfant<QTabWidget>(&d, "onglets")->setCurrentIndex(1);
        auto *fichier = enfant<QRadioButton>(&d, "fond_fichier");
        QVERIFY(enfant<QRadioButton>(&d, "fond_couleur")->isChecked());
        QVERIFY(!enfant<QLineEdit>(&d, "scene_bg_image")->isEnabled());
        QVERIFY(enfant<QPushButton>(&d, "parcourir_image")->isEnabled());
        Pilote p;
        Json vu;
        // The last step reads the fields, then closes the dialog with reject, so the check needs
        // no save.
        p.puis(Pilote::cliquer("parcourir_image")).puis(Pilote::fichier(chemin)).puis(sur_options([&vu](OptionsDialog *o) {
            vu = o->valeurs();
            o->reject();
        }));
        d.exec();
        QVERIFY(p.fini());
        QVERIFY(fichier->isChecked());
        QVERIFY(enfant<QLineEdit>(&d, "scene_bg_image")->isEnabled());
        // Choosing the file source disables the colour block.
        QVERIFY(!enfant<QWidget>(&d, "bloc_fond_couleur")->isEnabled());
        QCOMPARE(vu["scene_bg_source"], "fichier");
        // The path is kept with the platform's native separators.
        QCOMPARE(vu["scene_bg_image"], QDir::toNativeSeparators(chemin).toStdString());
    }

    void dossier_referent_tape_sert_de_depart_data()
    {
        QTest::addColumn<QString>("bouton");
        QTest::addColumn<QString>("nom_propose");
        // Only the export proposes a file name; the other two open on the folder alone.
        QTest::newRow("exporter") << "exporter" << "velinor_config.json";
        QTest::newRow("importer") << "importer" << "";
        QTest::newRow("image de fond") << "parcourir_image" << "";
    }
    void dossier_referent_tape_sert_de_depart()
    {
        QFETCH(QString, bouton);
        QFETCH(QString, nom_propose);
        QTemporaryDir ailleurs;
        OptionsDialog d;
        // Typed but not saved: each file dialog must start from this field's text, not from the
        // settings.
        enfant<QLineEdit>(&d, "dossier_referent")->setText(ailleurs.path());
        if (bouton == "parcourir_image")
            enfant<QTabWidget>(&d, "onglets")->setCurrentIndex(1);
        QString dossier, fichier;
        Pilote p;
        p.puis(Pilote::cliquer(bouton)).puis(noter_depart(&dossier, &fichier)).puis(Pilote::cliquer("annuler"));
        d.exec();
        QVERIFY(p.fini());
        QCOMPARE(dossier, QDir(ailleurs.path()).absolutePath());
        if (!nom_propose.isEmpty())
            QCOMPARE(QFileInfo(fichier).fileName(), nom_propose);
        QVERIFY(config::get_dossier_referent().isEmpty()); // nothing saved
        // A folder that does not exist gives way to the settings' own rule.
        enfant<QLineEdit>(&d, "dossier_referent")->setText(ailleurs.filePath("absent"));
        // For a folder that does not exist, _depart must give what config::depart_fichier gives
        // for the same name.
        QCOMPARE(d._depart("x.json"), config::depart_fichier("x.json"));
    }

    void etat_de_l_imprimante_data()
    {
        QTest::addColumn<int>("cas");
        QTest::addColumn<QString>("texte");
        QTest::addColumn<int>("installer"); // -1 unchanged, 0 off, 1 on
        QTest::addColumn<int>("desinstaller");
        // Present with the watcher running, or present with it stopped, both enable the two
        // buttons. Absent offers only installation. A failed check shows the exception text and
        // sets neither flag.
        QTest::newRow("installée, guetteur actif")
            << 0 << "État : imprimante « Velinor » installée ✔  ·  guetteur actif ✔" << 1 << 1;
        QTest::newRow("installée, guetteur arrêté")
            << 1
            << "État : imprimante « Velinor » installée ✔  ·  guetteur arrêté ✘ (cliquez sur « Installer le "
               "driver » pour le relancer)"
            << 1 << 1;
        QTest::newRow("absente") << 2 << "État : imprimante « Velinor » non installée." << 1 << 0;
        QTest::newRow("vérification en échec") << 3 << "État : indéterminé (spouleur muet)" << -1 << -1;
    }
    void etat_de_l_imprimante()
    {
        QFETCH(int, cas);
        QFETCH(QString, texte);
        QFETCH(int, installer);
        QFETCH(int, desinstaller);
        options::ActionsImprimante a;
        // Case 3 throws from installee to reach etat_imprimante's failure path. Case 2 reports the
        // printer absent, and the others report it present.
        a.installee = [cas]() -> bool {
            if (cas == 3)
                throw std::runtime_error("spouleur muet");
            return cas != 2;
        };
        // Only case 0 has a running watcher.
        a.guetteur_actif = [cas] { return cas == 0; };
        a.installer = a.desinstaller = [] { return options::ResultatImprimante{true, "ok"}; };
        // Called directly, with no dialog.
        const options::EtatImprimante e = options::etat_imprimante(a);
        QCOMPARE(e.texte, texte);
        QCOMPARE(e.installer_actif ? int(*e.installer_actif) : -1, installer);
        QCOMPARE(e.desinstaller_actif ? int(*e.desinstaller_actif) : -1, desinstaller);
    }

    void sans_service_d_impression_seule_l_installation_est_offerte()
    {
        // Linux's printer: with no CUPS answering, no queue can exist; installing stays possible.
        OptionsDialog d;
        QCOMPARE(enfant<QLabel>(&d, "etat_driver")->text(), "État : imprimante « Velinor » non installée.");
        QVERIFY(enfant<QPushButton>(&d, "installer_driver")->isEnabled());
        QVERIFY(!enfant<QPushButton>(&d, "desinstaller_driver")->isEnabled());
    }

    void installer_et_desinstaller_montrent_le_message_et_l_etat()
    {
        // installer sets presente before throwing. The state read after the failed installation
        // therefore shows the printer installed with its watcher running.
        bool presente = false;
        int retraits = 0;
        options::ActionsImprimante a;
        a.installee = [&presente] { return presente; };
        a.guetteur_actif = [&presente] { return presente; };
        a.installer = [&presente]() -> options::ResultatImprimante {
            presente = true;
            throw std::runtime_error("dossier spool impossible à créer");
        };
        // Counts its calls: only the Yes answer may reach it, so retraits must end at 1.
        a.desinstaller = [&retraits] {
            ++retraits;
            return options::ResultatImprimante{false, "Échec du retrait."};
        };
        OptionsDialog d(nullptr, a);
        enfant<QTabWidget>(&d, "onglets")->setCurrentIndex(3);
        auto *etat = enfant<QLabel>(&d, "etat_driver");
        auto *retirer = enfant<QPushButton>(&d, "desinstaller_driver");
        // installee is false at first, so Désinstaller starts disabled. It becomes clickable only
        // because the state is read again after the failed installation.
        QVERIFY(!retirer->isEnabled());
        Pilote p;
        Boites boites;
        QString apres_installation;
        bool non_par_defaut = false;
        // The first removal click is answered No and must remove nothing; the second one is
        // answered Yes and ends with a warning box.
        p.puis(Pilote::cliquer("installer_driver"))
            .puis(boites.suivante())
            .puis(sur_options([&](OptionsDialog *) { apres_installation = etat->text(); }))
            .puis(Pilote::cliquer("desinstaller_driver"))
            .puis([&non_par_defaut](QWidget *w) { // answers No: nothing is removed
                auto *m = qobject_cast<QMessageBox *>(w);
                if (!m)
                    return false;
                // No must be the default button, so that Enter alone removes nothing.
                non_par_defaut = m->defaultButton() == m->button(QMessageBox::No);
                QTimer::singleShot(0, m->button(QMessageBox::No), &QPushButton::click);
                return true;
            })
            .puis(Pilote::cliquer("desinstaller_driver"))
            .puis([](QWidget *w) {
                auto *m = qobject_cast<QMessageBox *>(w);
                if (!m)
                    return false;
                QTimer::singleShot(0, m->button(QMessageBox::Yes), &QPushButton::click);
                return true;
            })
            .puis(boites.suivante())
            .puis(Pilote::cliquer("annuler"));
        d.exec();
        QVERIFY(p.fini());
        QCOMPARE(boites.textes, (QStringList{"Driver Velinor|dossier spool impossible à créer",
                                             "Driver Velinor|Échec du retrait."}));
        // An error raised instead of a result is a failure: critical; a failed removal warns.
        QCOMPARE(boites.icones, (QList<QMessageBox::Icon>{QMessageBox::Critical, QMessageBox::Warning}));
        QCOMPARE(apres_installation, "État : imprimante « Velinor » installée ✔  ·  guetteur actif ✔");
        QVERIFY(non_par_defaut);
        QCOMPARE(retraits, 1);
        // No override cursor may be left set after either action, including the one that threw.
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    void driver_du_systeme_data()
    {
        using driver_velinor::Plateforme;
        QTest::addColumn<bool>("installation");
        // fin is a Plateforme::Fin value, code the exit code of the elevated run, and icone a
        // QMessageBox::Icon stored as an int.
        QTest::addColumn<int>("fin");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("icone");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("etat");
        const int terminee = int(Plateforme::Fin::terminee);
        // Messages that point to the log use the native form of its path.
        const QString log = QDir::toNativeSeparators(driver_velinor::chemins().FICHIER_LOG);
        const QString installee = "État : imprimante « Velinor » installée ✔  ·  guetteur actif ✔";
        const QString absente = "État : imprimante « Velinor » non installée.";
        QTest::newRow("installation réussie")
            << true << terminee << 0 << int(QMessageBox::Information)
            << "L'imprimante « Velinor » est installée.\n\nDans n'importe quel logiciel : Fichier ▸ Imprimer ▸ "
               "Velinor — la fenêtre de mise en page s'ouvrira, le contenu du document posé en éléments sur la "
               "page."
            << installee;
        QTest::newRow("élévation refusée")
            << true << int(Plateforme::Fin::refusee) << 0 << int(QMessageBox::Critical)
            << "L'élévation a été refusée (fenêtre UAC annulée).\nL'imprimante n'a pas été créée." << absente;
        QTest::newRow("port refusé") << true << terminee << 3 << int(QMessageBox::Critical)
                                     << "La création du port d'impression a échoué.\nConsultez le journal : " + log
                                     << absente;
        QTest::newRow("désinstallation réussie") << false << terminee << 0 << int(QMessageBox::Information)
                                                 << "L'imprimante « Velinor » a été désinstallée." << absente;
        // A removal that fails with code 9 leaves the printer listed, and no watcher was ever
        // launched, so the state shows it installed with the watcher stopped.
        QTest::newRow("désinstallation en échec")
            << false << terminee << 9 << int(QMessageBox::Warning)
            << "La désinstallation a rencontré un problème (code 9).\nJournal : " + log
            << "État : imprimante « Velinor » installée ✔  ·  guetteur arrêté ✘ (cliquez sur « Installer le "
               "driver » pour le relancer)";
    }
    void driver_du_systeme()
    {
        // The printer's own installation and removal, on the stand-in for Windows: the
        // dialog shows what they return, in the box their outcome calls for.
        QFETCH(bool, installation);
        QFETCH(int, fin);
        QFETCH(int, code);
        QFETCH(int, icone);
        QFETCH(QString, message);
        QFETCH(QString, etat);
        EnvironnementFactice f;
        // The application's own executable is given as the program the platform runs.
        f.plateforme.exe = QCoreApplication::applicationFilePath().toStdString();
        // Sets how the elevated run ends and the exit code it returns.
        f.plateforme.elevation = {driver_velinor::Plateforme::Fin(fin), code, 1223};
        // For a removal, the printer exists beforehand.
        if (!installation)
            f.plateforme.imprimantes->push_back("Velinor");
        // Only a zero code changes the printer list. A failing run leaves it as it was, which the
        // state label then shows.
        f.plateforme.partie_elevee = [&f, installation, code] {
            if (code != 0)
                return;
            if (installation)
                f.plateforme.imprimantes->push_back("Velinor");
            else
                f.plateforme.imprimantes->clear();
        };
        // A watcher runs once the installation started it.
        f.plateforme.sonde_mutex = [&f] { return !f.plateforme.lancements.empty(); };
        const driver_velinor::Environnement env = f.env();
        options::ActionsImprimante a;
        a.installee = [env] { return driver_velinor::imprimante_installee(env); };
        a.guetteur_actif = [env] { return driver_velinor::guetteur_actif(env); };
        // Converts driver_velinor's result to the dialog's result type, keeping succes and
        // message.
        const auto resultat = [](const driver_velinor::Resultat &r) {
            return options::ResultatImprimante{r.succes, r.message};
        };
        a.installer = [env, resultat] { return resultat(driver_velinor::installer(env)); };
        a.desinstaller = [env, resultat] { return resultat(driver_velinor::desinstaller(env)); };

        OptionsDialog d(nullptr, a);
        enfant<QTabWidget>(&d, "onglets")->setCurrentIndex(3);
        Pilote p;
        p.puis(Pilote::cliquer(installation ? "installer_driver" : "desinstaller_driver"));
        // A removal first asks a Question box, and Yes lets it go on. An installation asks
        // nothing.
        if (!installation)
            p.puis([](QWidget *w) {
                auto *m = qobject_cast<QMessageBox *>(w);
                if (!m || m->icon() != QMessageBox::Question)
                    return false;
                QTimer::singleShot(0, m->button(QMessageBox::Yes), &QPushButton::click);
                return true;
            });
        Boites boites;
        p.puis(boites.suivante()).puis(Pilote::cliquer("annuler"));
        d.exec();
        QVERIFY(p.fini());
        QCOMPARE(boites.textes, QStringList{"Driver Velinor|" + message});
        QCOMPARE(boites.icones, QList<QMessageBox::Icon>{QMessageBox::Icon(icone)});
        QCOMPARE(enfant<QLabel>(&d, "etat_driver")->text(), etat);
        // Exactly one elevation is requested in every row, the refused one included.
        QCOMPARE(f.plateforme.elevations.size(), size_t(1));
        // The watcher is launched only by an installation that finished with code 0.
        const bool reussie = installation && code == 0 && fin == int(driver_velinor::Plateforme::Fin::terminee);
        QCOMPARE(f.plateforme.lancements.size(), size_t(reussie ? 1 : 0)); // the watcher, started hidden
    }

    void ouvert_depuis_l_atelier_qui_repeint_son_bureau()
    {
        // A gradient background sets the editor's view to repaint the full viewport, as the first
        // QCOMPARE checks.
        ecrire_reglages(Json{{"scene_bg_source", "degrade"}});
        PrintEditorDialog atelier({});
        QCOMPARE(atelier.view->viewportUpdateMode(), QGraphicsView::FullViewportUpdate);
        Pilote p;
        p.puis(sur_options([](OptionsDialog *o) {
             enfant<QRadioButton>(o, "fond_couleur")->setChecked(true);
             // enregistrer is called directly rather than through a click. It saves the colour
             // source while the editor waits on _ouvrir_options.
             o->enregistrer();
         }));
        atelier._ouvrir_options();
        QVERIFY(p.fini());
        // A plain colour scrolls with the scene: the view went back to smart updates.
        QCOMPARE(atelier.view->viewportUpdateMode(), QGraphicsView::SmartViewportUpdate);
    }


    void la_molette_ne_change_un_reglage_qu_avec_le_focus()
    {
        OptionsDialog d;
        // A small window makes the page taller than its scroll area, which barre->maximum() > 0
        // confirms.
        d.resize(640, 420);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        auto *onglets = enfant<QTabWidget>(&d, "onglets");
        onglets->setCurrentIndex(1);
        auto *defilement = qobject_cast<QScrollArea *>(onglets->currentWidget());
        QVERIFY(defilement);
        QScrollBar *barre = defilement->verticalScrollBar();
        QVERIFY(barre->maximum() > 0);
        auto *police = enfant<QComboBox>(&d, "msg_font");
        auto *taille = enfant<QSpinBox>(&d, "msg_font_size");
        auto *sens = enfant<QComboBox>(&d, "scene_bg_sens");
        const QString famille = police->currentText();
        const int points = taille->value();
        const QString direction = sens->currentText();
        d.activateWindow();
        // Focus sits on a button, so none of the three boxes turned below has it.
        enfant<QPushButton>(&d, "enregistrer")->setFocus();

        // As the window system delivers it: to the widget under the pointer, spontaneous.
        auto tourner = [](QWidget *sous, int crans) {
            // The event goes to the child under the box's centre, such as a spin box's inner line
            // edit, as a real wheel would.
            QWidget *cible = sous->childAt(sous->rect().center());
            if (!cible)
                cible = sous;
            const QPointF ici = cible->rect().center();
            // The angle delta is -120 per notch, so crans 1 is one notch down. The last argument
            // false means not inverted.
            QWheelEvent roue(ici, cible->mapToGlobal(ici), QPoint(), QPoint(0, -120 * crans), Qt::NoButton,
                             Qt::NoModifier, Qt::NoScrollPhase, false);
            // Marked spontaneous so the application handles it as an event from the window system
            // rather than one sent by code.
            QSpontaneKeyEvent::setSpontaneous(&roue);
            qApp->notify(cible, &roue);
        };
        // Starting at the top makes a positive value afterwards proof that the wheel scrolled the
        // page instead.
        barre->setValue(0);
        tourner(sens, 1);
        tourner(police, 2);
        tourner(taille, 1);
        QCOMPARE(police->currentText(), famille);
        QCOMPARE(taille->value(), points);
        QCOMPARE(sens->currentText(), direction);
        QVERIFY2(barre->value() > 0, "the page did not scroll");
        // StrongFocus: a click or Tab gives focus, the wheel does not.
        QCOMPARE(taille->focusPolicy(), Qt::StrongFocus);

        // Clicked or tabbed into, the box takes the wheel as before.
        taille->setFocus();
        QVERIFY(taille->hasFocus());
        // One notch up raises the value by one: points + 1.
        tourner(taille, -1);
        QCOMPARE(taille->value(), points + 1);
    }

    void textes_du_systeme_en_cours()
    {
        // Every text the dialog shows — labels, placeholders, tool tips — speaks of what the
        // program does on the system it runs on.
        OptionsDialog d;
        QStringList textes;
        // Labels, placeholders and tool tips from every child are joined into one text that is
        // searched below.
        for (QLabel *l : d.findChildren<QLabel *>())
            textes << l->text();
        for (QLineEdit *e : d.findChildren<QLineEdit *>())
            textes << e->placeholderText();
        for (QWidget *w : d.findChildren<QWidget *>())
            textes << w->toolTip();
        const QString tout = textes.join('\n');
        auto *dossier = enfant<QLineEdit>(&d, "dossier_referent");
#ifdef Q_OS_WIN
        QVERIFY(tout.contains("là où Windows l'avait laissée"));
        QCOMPARE(dossier->placeholderText(), QString("Ex : D:\\Mes documents\\Impressions"));
#else
        QVERIFY2(!tout.contains("Windows"), qPrintable(tout));
        QVERIFY(!tout.contains("D:\\"));
        // Built from the home folder, which in this run is the temporary folder.
        QCOMPARE(dossier->placeholderText(),
                 "Ex : " + QDir::toNativeSeparators(QDir::homePath() + "/Documents/Impressions"));
        QVERIFY(tout.contains("chaque boîte s'ouvre dans le dossier où elle a servi la dernière fois"));
        QCOMPARE(enfant<QLineEdit>(&d, "lecteur_pdf")->placeholderText(),
                 QString("Laissé vide : l'application choisie pour les PDF dans le bureau"));
        QVERIFY(tout.contains("Les boîtes de choix de fichier et de couleur gardent la barre de titre du "
                              "gestionnaire de fenêtres."));
#endif
    }

    void habillee_comme_le_reste_du_programme()
    {
        // The program's style and style sheet, as at start-up: the indicators are the style's.
        qApp->setStyle(theme::style());
        apparence::appliquer_style(qobject_cast<QApplication *>(qApp));
        OptionsDialog d;
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        auto *onglets = enfant<QTabWidget>(&d, "onglets");
        QTabBar *barre = onglets->tabBar();
        const QImage image = barre->grab().toImage();
        const QRect choisi = barre->tabRect(onglets->currentIndex());
        // Each tab's fill is sampled 4 pixels inside its rectangle. The current tab and tab 1 must
        // show different colours.
        QCOMPARE(QColor(image.pixel(choisi.left() + 4, choisi.top() + 4)), QColor("#7a1a2e"));
        const QRect autre = barre->tabRect(1);
        QCOMPARE(QColor(image.pixel(autre.left() + 4, autre.top() + 4)), QColor("#080808"));

        // A checked box shows its filled 14 × 14 indicator with its tick, an unchecked one
        // its grey fill and no tick.
        auto *boite = enfant<QCheckBox>(&d, "ouvrir_pdf_apres");
        for (const bool coche : {true, false}) {
            boite->setChecked(coche);
            const QImage vue = boite->grab().toImage();
            const QColor attendue(coche ? "#800020" : "#55596a");
            int trouves = 0, coches = 0;
            // Only the 20 leftmost columns are scanned, where the indicator sits. The fill needs
            // at least 80 of the 196 pixels a 14 × 14 square holds.
            for (int y = 0; y < vue.height(); ++y)
                for (int x = 0; x < 20; ++x) {
                    trouves += QColor(vue.pixel(x, y)) == attendue;
                    coches += QColor(vue.pixel(x, y)) == QColor(theme::MARQUE);
                }
            QVERIFY2(trouves >= 80, qPrintable(QString("%1 pixels of the fill").arg(trouves)));
            // The tick must show at least 4 pixels of theme::MARQUE when checked, and none when
            // unchecked.
            QVERIFY2(coche ? coches >= 4 : coches == 0, qPrintable(QString("%1 pixels of the tick").arg(coches)));
        }
        // The hints are lighter and smaller than the section titles.
        QLabel *titre = nullptr, *aide = nullptr;
        // Labels are told apart by their "role" property, and the first label of each role is
        // compared.
        for (QLabel *l : d.findChildren<QLabel *>()) {
            if (!titre && l->property("role") == "section")
                titre = l;
            if (!aide && l->property("role") == "aide")
                aide = l;
        }
        QVERIFY(titre && aide);
        QVERIFY(titre->font().bold() && !aide->font().bold());
        QVERIFY(aide->font().pointSizeF() < titre->font().pointSizeF());
    }

    void les_boutons_ouvrent_les_dialogues_data()
    {
        QTest::addColumn<bool>("accueil");
        QTest::addColumn<QString>("texte");
        QTest::addColumn<QString>("titre");
        // The home window and the editor each have Options and Aide buttons, found by exact text.
        // The editor's texts include an icon and two spaces.
        QTest::newRow("accueil, Options") << true << "Options" << "Options — Velinor";
        QTest::newRow("accueil, Aide") << true << "Aide" << "Aide — Velinor";
        QTest::newRow("atelier, Options") << false << "⚙️  Options" << "Options — Velinor";
        QTest::newRow("atelier, Aide") << false << "❔  Aide" << "Aide — Velinor";
    }
    void les_boutons_ouvrent_les_dialogues()
    {
        QFETCH(bool, accueil);
        QFETCH(QString, texte);
        QFETCH(QString, titre);
        // A unique_ptr to QWidget deletes either window type through QWidget's virtual destructor.
        std::unique_ptr<QWidget> fenetre;
        if (accueil)
            fenetre = std::make_unique<MainWindow>();
        else
            fenetre = std::make_unique<PrintEditorDialog>(QList<QPixmap>{});
        QPushButton *bouton = nullptr;
        for (QPushButton *b : fenetre->findChildren<QPushButton *>())
            if (b->text() == texte)
                bouton = b;
        QVERIFY(bouton);
        Pilote p;
        // The single step waits for a window titled titre; fini shows that the click opened it.
        p.puis(Pilote::echap(titre));
        bouton->click();
        QVERIFY(p.fini());
    }
};

QTEST_MAIN(TstOptionsDialog)
#include "tst_options_dialog.moc"
