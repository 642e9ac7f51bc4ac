#include "app/config.h"
#include "import/aiguillage.h"
#include "import/erreurs.h"
#include "support/pilote.h"
#include "support/programmes.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Issue {
    int pages = 0;
    QString message;
    int rendues = 0; ///< pages whose pixels came out when asked for after the load
};

Issue lire(const QString &chemin, bool sans_questions = false)
{
    aiguillage::Contexte c;
    c.sans_questions = sans_questions;
    try {
        const Resultat pages = aiguillage::charger(chemin, c);
        int rendues = 0;
        for (const Original &page : pages)
            rendues += page.image().isNull() ? 0 : 1;
        return {int(pages.size()), {}, rendues};
    } catch (const ErreurLecture &e) {
        return {0, e.message()};
    }
}

} // namespace

class TstMotDePassePdf : public QObject
{
    Q_OBJECT

    QTemporaryDir dossier_;
    QString protege_, proprietaire_;

    QWidget *demandeuse_ = nullptr;

    QString pdf(const QString &nom, const QStringList &mots)
    {
        const QString chemin = dossier_.filePath(nom);
        QProcess gs;
        gs.start("gs", QStringList{"-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pdfwrite"} + mots
                           + QStringList{"-sOutputFile=" + chemin, "-c", "72 720 moveto showpage showpage"});
        gs.waitForFinished(60000);
        return chemin;
    }

    // Types `mot` in the password dialog and presses OK, noting what the dialog said.
    Pilote::Etape taper(Pilote &pilote, const QString &mot)
    {
        return [this, &pilote, mot](QWidget *w) -> bool {
            auto *champ = w->findChild<QLineEdit *>("mot_de_passe");
            if (!champ)
                return false;
            pilote.journal << w->windowTitle() + "|" + w->findChild<QLabel *>("fichier")->text() + "|"
                    + (w->findChild<QLabel *>("incorrect") ? "incorrect" : "");
            if (champ->echoMode() != QLineEdit::Password)
                pilote.journal << "en clair";
            auto *consigne = w->findChild<QLabel *>("consigne");
            if (!consigne || consigne->text() != "Ce PDF est protégé. Saisissez son mot de passe :")
                pilote.journal << "sans consigne";
            // Over the window that asked.
            if (w->parentWidget() != demandeuse_
                || !demandeuse_->geometry().contains(w->geometry().center()))
                pilote.journal << "ailleurs";
            champ->setText(mot);
            for (QAbstractButton *b : w->findChild<QDialogButtonBox *>()->buttons())
                if (b->text() == (mot.isNull() ? "Annuler" : "OK"))
                    QTimer::singleShot(0, b, &QAbstractButton::click);
            return true;
        };
    }

private slots:
    void initTestCase()
    {
        qputenv("HOME", dossier_.path().toLocal8Bit());
        config::recharger();
        config::ecrire("render_dpi", 96);
        protege_ = pdf("protégé.pdf", {"-sOwnerPassword=maitre", "-sUserPassword=secret"});
        proprietaire_ = pdf("proprio.pdf", {"-sOwnerPassword=maitre"});
    }

    void essais_data()
    {
        QTest::addColumn<QStringList>("mots"); // a null entry cancels
        QTest::addColumn<int>("pages");
        QTest::newRow("bon du premier coup") << QStringList{"secret"} << 2;
        QTest::newRow("faux puis bon") << QStringList{"oups", "secret"} << 2;
        QTest::newRow("trois faux") << QStringList{"a", "b", "c"} << 0;
        QTest::newRow("annuler") << QStringList{QString()} << 0;
        QTest::newRow("faux puis annuler") << QStringList{"a", QString()} << 0;
    }

    void essais()
    {
        QFETCH(QStringList, mots);
        QFETCH(int, pages);
        QWidget fenetre;
        fenetre.setGeometry(300, 200, 400, 300);
        fenetre.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fenetre));
        demandeuse_ = &fenetre;
        Pilote pilote;
        for (const QString &mot : mots)
            pilote.puis(taper(pilote, mot));
        const QString chemin = protege_;
        const Issue issue = sur_un_fil([chemin] { return lire(chemin); });
        QVERIFY(pilote.fini());
        QCOMPARE(issue.pages, pages);
        QCOMPARE(issue.rendues, pages);
        QCOMPARE(issue.message, pages ? QString() : QString("protégé par un mot de passe"));
        QCOMPARE(pilote.journal.size(), mots.size());
        for (int i = 0; i < mots.size(); ++i)
            QCOMPARE(pilote.journal[i], QString("🔒  Mot de passe du PDF|protégé.pdf|") + (i ? "incorrect" : ""));
        QVERIFY(!QApplication::activeModalWidget());
    }

    void sans_questions_ou_mot_de_passe_du_proprietaire()
    {
        QTimer espion;
        QStringList vus;
        connect(&espion, &QTimer::timeout, this, [&vus] {
            if (QWidget *w = QApplication::activeModalWidget()) {
                vus << w->windowTitle();
                w->close();
            }
        });
        espion.start(10);
        const QString protege = protege_, proprietaire = proprietaire_;
        const Issue muet = sur_un_fil([protege] { return lire(protege, true); });
        QCOMPARE(muet.message, QString("protégé par un mot de passe"));
        QCOMPARE(sur_un_fil([proprietaire] { return lire(proprietaire); }).pages, 2);
        QCOMPARE(vus, QStringList());
    }
};

QTEST_MAIN(TstMotDePassePdf)
#include "tst_mot_de_passe_pdf.moc"
