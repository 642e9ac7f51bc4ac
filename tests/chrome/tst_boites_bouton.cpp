/*
 * Tests for the button dialogs: the label cleaner, the rename dialog, the appearance dialog and
 * its colour pickers, and the reset path through a button group. Dialogs that would block in a
 * modal loop are driven by a Pilote, which is given one step per expected dialog, in order. Each
 * appearance step works on the dialog, then clicks a named button from a zero-delay timer. The
 * JSON tables are written with single quotes and turned into real JSON by j(), and appearance
 * values are compared either field by field or against barres::feuille_apparence.
 */
#include "support/pilote.h"

#include "app/theme.h"
#include "chrome/barres_boutons.h"
#include "chrome/boites_bouton.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

#include <algorithm>

using barres::Json;

namespace nlohmann {
// Lets QCOMPARE print ordered_json values when a comparison fails; QTest looks up toString in the
// argument's namespace and frees the result with delete[], hence qstrdup of the dumped text.
inline char *toString(const ordered_json &valeur)
{
    return qstrdup(valeur.dump().c_str());
}
} // namespace nlohmann

namespace {

/// JSON written with single quotes, which keeps the test tables readable.
Json j(std::string texte)
{
    // Every single quote becomes a double quote, so no table value can contain an apostrophe; for
    // example {'taille':2} parses as {"taille":2}, and the bare text null parses to a JSON null.
    std::replace(texte.begin(), texte.end(), '\'', '"');
    return Json::parse(texte);
}

// Looks the child up by object name, searching all descendants; it returns nullptr when no child
// has that name, and the tests dereference the result directly.
template<typename T> T *enfant(QWidget *w, const char *nom)
{
    return w->findChild<T *>(QLatin1String(nom));
}

/// Runs `f` on the next appearance dialog, then clicks its button `bouton`.
Pilote::Etape apparence(std::function<void(BoiteApparence *)> f, const char *bouton)
{
    // The step returns false for any widget that is not an appearance dialog and true once it has
    // handled one.
    return [f, bouton](QWidget *w) {
        auto *boite = qobject_cast<BoiteApparence *>(w);
        if (!boite)
            return false;
        f(boite);
        // The click is queued on a zero timer, so it runs from the dialog's event loop after this
        // step has returned, not from inside the step.
        QTimer::singleShot(0, enfant<QPushButton>(boite, bouton), &QPushButton::click);
        return true;
    };
}

} // namespace

class TstBoitesBouton : public QObject
{
    Q_OBJECT

private slots:
    // Each line is trimmed, blank lines are dropped wherever they are, and the inner line breaks
    // are kept; text made only of spaces becomes an empty label.
    void nettoyer_libelle_data()
    {
        QTest::addColumn<QString>("texte");
        QTest::addColumn<QString>("libelle");
        QTest::newRow("une ligne") << "Imprimer" << "Imprimer";
        QTest::newRow("espaces autour") << "  Imprimer \t" << "Imprimer";
        QTest::newRow("deux lignes") << " Tout \n imprimer " << "Tout\nimprimer";
        QTest::newRow("lignes vides, finales comprises") << "\n\nTout\n \n\nimprimer\n\n  \n"
                                                         << "Tout\nimprimer";
        QTest::newRow("trois lignes") << "a\nb\nc" << "a\nb\nc";
        QTest::newRow("espaces seuls") << "   \n  " << "";
    }

    void nettoyer_libelle()
    {
        QFETCH(QString, texte);
        QFETCH(QString, libelle);
        QCOMPARE(boites_bouton::nettoyer_libelle(texte), libelle);
    }

    // The field gets focus with the cursor after the existing text. Shift+Return inserts a line
    // break instead of accepting, and keypad Enter accepts.
    void champ_libelle_entree_et_maj_entree()
    {
        BoiteRenommage boite("Quitter");
        QCOMPARE(boite.windowTitle(), QString("Renommer le bouton"));
        boite.show();
        QVERIFY(QTest::qWaitForWindowExposed(&boite));
        ChampLibelle *champ = boite.champ();
        QCOMPARE(boite.focusWidget(), champ);
        QVERIFY(champ->textCursor().atEnd());
        QCOMPARE(champ->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(champ->lineWrapMode(), QPlainTextEdit::NoWrap);
        const QMargins m = champ->contentsMargins();
        // The field is sized for exactly two lines: with a line spacing of 17 and margins of 1
        // each, that is 34 + 12 + 2 = 48 pixels.
        QCOMPARE(champ->height(), 2 * champ->fontMetrics().lineSpacing() + 12 + m.top() + m.bottom());

        QSignalSpy acceptee(&boite, &QDialog::accepted);
        QTest::keyClick(champ, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(champ, "  le programme  ");
        QCOMPARE(acceptee.size(), 0);
        // The raw text keeps the typed spaces. Only libelle() cleans it, which turns "Quitter\n
        // le programme  " into "Quitter\nle programme".
        QCOMPARE(champ->toPlainText(), QString("Quitter\n  le programme  "));
        QTest::keyClick(champ, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(acceptee.size(), 1);
        QCOMPARE(boite.result(), int(QDialog::Accepted));
        QCOMPARE(boite.libelle(), QString("Quitter\nle programme"));
    }

    // A size of 100 is clamped to 72 and a size of 2 to 6. Values that cannot be read fall back to
    // size 10 and the theme colours.
    void valeurs_initiales_data()
    {
        QTest::addColumn<QString>("apparence");
        QTest::addColumn<int>("taille");
        QTest::addColumn<bool>("gras");
        QTest::addColumn<QString>("couleur");
        QTest::addColumn<bool>("fond_perso");
        QTest::addColumn<QString>("fond");
        // The expected colours are lowercased because the dialog reports colours in lower case, as
        // choix_des_couleurs shows with #00FF00 coming back as #00ff00.
        const QString fg = QString(theme::FG).toLower();
        const QString bg = QString(theme::BG_BTN).toLower();
        QTest::newRow("aucune") << "null" << 10 << false << fg << false << bg;
        QTest::newRow("taille 100") << "{'taille':100}" << 72 << false << fg << false << bg;
        QTest::newRow("taille 2") << "{'taille':2}" << 6 << false << fg << false << bg;
        QTest::newRow("taille illisible") << "{'taille':'grand'}" << 10 << false << fg << false << bg;
        QTest::newRow("couleurs illisibles") << "{'couleur':'rien','fond':'non'}" << 10 << false
                                             << fg << false << bg;
        QTest::newRow("complète")
            << "{'famille':'','gras':true,'italique':true,'taille':14,'couleur':'#112233','fond':'#445566'}"
            << 14 << true << "#112233" << true << "#445566";
    }

    void valeurs_initiales()
    {
        QFETCH(QString, apparence);
        QFETCH(int, taille);
        QFETCH(bool, gras);
        QFETCH(QString, couleur);
        QFETCH(bool, fond_perso);
        QFETCH(QString, fond);
        BoiteApparence boite("Imprimer", j(apparence.toStdString()));
        QCOMPARE(boite.windowTitle(), QString("Apparence du bouton"));
        QCOMPARE(enfant<QSpinBox>(&boite, "taille")->value(), taille);
        QCOMPARE(enfant<QCheckBox>(&boite, "gras")->isChecked(), gras);
        QCOMPARE(enfant<QCheckBox>(&boite, "fond_perso")->isChecked(), fond_perso);
        QCOMPARE(enfant<QPushButton>(&boite, "fond")->isEnabled(), fond_perso);
        const Json v = boite.valeurs();
        QCOMPARE(QString::fromStdString(v["couleur"]), couleur);
        // When fond_perso is off, the reported background is empty, yet the background button
        // still shows the default colour in its style sheet.
        QCOMPARE(QString::fromStdString(v["fond"]), fond_perso ? fond : QString());
        QVERIFY(enfant<QPushButton>(&boite, "fond")->styleSheet().contains(fond));
        QVERIFY(enfant<QPushButton>(&boite, "couleur")->styleSheet().contains(couleur));
        // The preview uses the same style sheet builder as the real buttons, fed with valeurs().
        QCOMPARE(enfant<QPushButton>(&boite, "apercu")->styleSheet(), barres::feuille_apparence(v));
    }

    // The preview follows each change as it is made. Unchecking fond_perso disables the background
    // button, removes background-color from the preview and makes the result report an empty fond.
    void apercu_en_direct_et_fond_commun()
    {
        BoiteApparence boite("", j("{'fond':'#445566'}"));
        auto *apercu = enfant<QPushButton>(&boite, "apercu");
        QCOMPARE(apercu->text(), QString("Aperçu"));
        QCOMPARE(apercu->focusPolicy(), Qt::NoFocus);
        enfant<QSpinBox>(&boite, "taille")->setValue(20);
        enfant<QCheckBox>(&boite, "italique")->setChecked(true);
        QVERIFY(apercu->styleSheet().contains("font-size: 20pt;"));
        QVERIFY(apercu->styleSheet().contains("font-style: italic;"));
        QVERIFY(apercu->styleSheet().contains("background-color: #445566;"));
        enfant<QCheckBox>(&boite, "fond_perso")->setChecked(false);
        QVERIFY(!enfant<QPushButton>(&boite, "fond")->isEnabled());
        QVERIFY(!apercu->styleSheet().contains("background-color"));
        // resultat() is read without the dialog ever being run or accepted, and the test expects
        // it to already hold the current values.
        QCOMPARE(boite.resultat().value()["fond"], Json(""));
        QCOMPARE(boite.resultat().value()["taille"], Json(20));
    }

    void choix_des_couleurs()
    {
        BoiteApparence boite("Imprimer", Json());
        Pilote pilote;
        QStringList titres;
        // Each step records the picker's title, sets the colour and accepts on a zero timer. Both
        // steps append to the same titres list, so its order shows the order in which the pickers
        // opened.
        auto choisir = [&titres](QColor couleur) {
            return [&titres, couleur](QWidget *w) {
                auto *d = qobject_cast<QColorDialog *>(w);
                if (!d)
                    return false;
                titres << d->windowTitle();
                d->setCurrentColor(couleur);
                QTimer::singleShot(0, d, &QDialog::accept);
                return true;
            };
        };
        pilote.puis(choisir(QColor("#00FF00"))).puis(choisir(QColor("#123456")));
        boite.show();
        enfant<QPushButton>(&boite, "couleur")->click();
        // The background button is enabled only while fond_perso is checked, so the box is checked
        // before the click.
        enfant<QCheckBox>(&boite, "fond_perso")->setChecked(true);
        enfant<QPushButton>(&boite, "fond")->click();
        QVERIFY(pilote.fini());
        QCOMPARE(titres, (QStringList{"Couleur du texte du bouton", "Couleur du fond du bouton"}));
        const Json v = boite.resultat().value();
        QCOMPARE(v["couleur"], Json("#00ff00"));
        QCOMPARE(v["fond"], Json("#123456"));
    }

    // Three appearance dialogs are opened on one button in turn. OK saves once and applies the
    // style. Cancel saves nothing and keeps the earlier values. Origine saves again with an empty
    // apparences object, clears the style sheet and restores the bar height.
    void reglages_d_origine_et_annuler_par_le_groupe()
    {
        QWidget fenetre;
        QList<Json> sauvegardes;
        // The callback receives the whole saved record; the appearances are read from its
        // apparences object, keyed by the name given to rendre_deplacable.
        auto *groupe = new GroupeBarres(&fenetre, [&](const Json &r) { sauvegardes << r; });
        auto *barre = new BarreBoutons("haut", groupe, &fenetre);
        auto *bouton = groupe->rendre_deplacable(new QPushButton("Imprimer"), "imprimer");
        barre->layout_h->addWidget(bouton);
        fenetre.show();

        Pilote pilote;
        pilote
            .puis(apparence(
                [](BoiteApparence *b) {
                    enfant<QCheckBox>(b, "gras")->setChecked(true);
                    enfant<QSpinBox>(b, "taille")->setValue(24);
                },
                "ok"))
            .puis(apparence([](BoiteApparence *b) { enfant<QSpinBox>(b, "taille")->setValue(8); },
                            "annuler"))
            .puis(apparence([](BoiteApparence *) {}, "origine"));

        // The height is taken after the window is shown and before any appearance is applied, so
        // it is the baseline that origine must restore.
        const int hauteur = barre->minimumHeight();
        groupe->modifier_apparence(bouton, &fenetre);
        QCOMPARE(sauvegardes.size(), 1);
        const Json choisie = groupe->apparence("imprimer");
        QCOMPARE(choisie["gras"], Json(true));
        QCOMPARE(choisie["taille"], Json(24));
        QCOMPARE(sauvegardes.last()["apparences"]["imprimer"], choisie);
        QCOMPARE(bouton->styleSheet(), barres::feuille_apparence(choisie));
        // A larger font makes the bar taller.
        QVERIFY(barre->minimumHeight() > hauteur);

        groupe->modifier_apparence(bouton, &fenetre);
        QCOMPARE(sauvegardes.size(), 1);
        QCOMPARE(groupe->apparence("imprimer"), choisie);

        groupe->modifier_apparence(bouton, &fenetre);
        QVERIFY(pilote.fini());
        QCOMPARE(sauvegardes.size(), 2);
        QCOMPARE(sauvegardes.last()["apparences"], Json::object());
        QCOMPARE(bouton->styleSheet(), QString());
        QCOMPARE(barre->minimumHeight(), hauteur);
    }
};

// QTEST_MAIN creates the application and runs the private slots in the order they are declared.
// Each _data slot fills the rows of the slot that follows it. The moc include is needed because
// the Q_OBJECT class lives in this .cpp file.
QTEST_MAIN(TstBoitesBouton)
#include "tst_boites_bouton.moc"
