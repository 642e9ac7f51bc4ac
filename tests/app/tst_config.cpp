#include "app/config.h"
#include "chrome/apparence.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using config::Json;

class TstConfig : public QObject
{
    Q_OBJECT

    QTemporaryDir maison_;

    void ecrire_fichier(const QByteArray &contenu)
    {
        QFile f(config::chemin_config());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(contenu);
    }

    QByteArray lire_fichier()
    {
        QFile f(config::chemin_config());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(maison_.isValid());
        qputenv("HOME", maison_.path().toLocal8Bit());
    }

    void init()
    {
        QFile::remove(config::chemin_config());
        config::recharger();
    }

    void sans_fichier_les_defauts_puis_creation_au_premier_enregistrement()
    {
        QCOMPARE(config::get_render_dpi(), 300);
        QVERIFY(!QFile::exists(config::chemin_config()));
        config::ecrire("lecteur_pdf", "/usr/bin/evince");
        QVERIFY(config::enregistrer());
        const Json lu = Json::parse(lire_fichier().toStdString());
        QStringList cles;
        for (auto it = lu.begin(); it != lu.end(); ++it)
            cles << QString::fromStdString(it.key());
        QCOMPARE(cles, (QStringList{"msoffice_word", "libreoffice_soffice", "render_dpi",
                                     "lecteur_pdf"}));
    }

    void fichier_abime_donne_les_defauts_data()
    {
        QTest::addColumn<QByteArray>("contenu");
        QTest::newRow("tableau") << QByteArray("[1, 2, 3]");
        QTest::newRow("json cassé") << QByteArray("{\"render_dpi\": 150,");
        QTest::newRow("vide") << QByteArray("");
        QTest::newRow("texte") << QByteArray("\"bonjour\"");
    }
    void fichier_abime_donne_les_defauts()
    {
        QFETCH(QByteArray, contenu);
        ecrire_fichier(contenu);
        config::recharger();
        QCOMPARE(QString::fromStdString(config::copie().dump()), QString::fromStdString(config::defauts().dump()));
        QCOMPARE(lire_fichier(), contenu); // left on disk until the next save
    }

    void fichier_abime_garde_de_cote_une_fois_data()
    {
        QTest::addColumn<QByteArray>("contenu");
        QTest::addColumn<bool>("bak_pris"); // ".bak" already there: the numbered name is used
        QTest::addColumn<bool>("garde");
        QTest::newRow("json cassé") << QByteArray("{\"render_dpi\": 150,") << false << true;
        QTest::newRow("tableau, .bak déjà pris") << QByteArray("[1, 2]") << true << true;
        QTest::newRow("objet lisible") << QByteArray("{\"render_dpi\": 150}") << false << false;
        QTest::newRow("vide") << QByteArray("") << false << false;
    }
    void fichier_abime_garde_de_cote_une_fois()
    {
        QFETCH(QByteArray, contenu);
        QFETCH(bool, bak_pris);
        QFETCH(bool, garde);
        const QString bak = config::chemin_config() + ".bak", bak2 = config::chemin_config() + ".2.bak";
        QFile::remove(bak);
        QFile::remove(bak2);
        if (bak_pris) {
            QFile f(bak);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("ancien");
        }
        ecrire_fichier(contenu);
        config::recharger();
        config::ecrire("lecteur_pdf", "/usr/bin/evince");
        QVERIFY(config::enregistrer());
        config::ecrire("render_dpi", 400);
        QVERIFY(config::enregistrer());

        auto lire = [](const QString &chemin) {
            QFile f(chemin);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<absent>");
        };
        const QString copie = bak_pris ? bak2 : bak;
        QCOMPARE(lire(copie), garde ? contenu : QByteArray("<absent>"));
        if (bak_pris)
            QCOMPARE(lire(bak), QByteArray("ancien"));
        QCOMPARE(lire(bak_pris ? config::chemin_config() + ".3.bak" : bak2), QByteArray("<absent>"));
        QVERIFY(Json::parse(lire_fichier().toStdString()).is_object());
        QFile::remove(bak);
        QFile::remove(bak2);
    }

    void ordre_des_cles_et_cles_inconnues_survivent()
    {
        ecrire_fichier(R"({"zeta": {"b": 1, "a": [true, null]}, "render_dpi": "150", "alpha": "été ✓"})");
        config::recharger();
        QCOMPARE(config::get_render_dpi(), 150);
        config::ecrire("render_dpi", 400);
        config::ecrire("nouvelle", 1);
        QVERIFY(config::enregistrer());
        const QByteArray attendu = "{\n"
                                   "  \"zeta\": {\n"
                                   "    \"b\": 1,\n"
                                   "    \"a\": [\n"
                                   "      true,\n"
                                   "      null\n"
                                   "    ]\n"
                                   "  },\n"
                                   "  \"render_dpi\": 400,\n"
                                   "  \"alpha\": \"été ✓\",\n"
                                   "  \"nouvelle\": 1\n"
                                   "}\n";
        QCOMPARE(lire_fichier(), attendu);
    }

    void getters_data()
    {
        QTest::addColumn<QByteArray>("fichier");
        QTest::addColumn<QString>("getter");
        QTest::addColumn<QString>("attendu");
        auto ligne = [](const char *nom, const char *json, const char *getter, const char *attendu) {
            QTest::newRow(nom) << QByteArray(json) << QString(getter) << QString::fromUtf8(attendu);
        };
        ligne("dpi 1000", R"({"render_dpi": 1000})", "dpi", "600");
        ligne("dpi texte 72", R"({"render_dpi": "72"})", "dpi", "96");
        ligne("dpi abc", R"({"render_dpi": "abc"})", "dpi", "300");
        ligne("dpi 150.7", R"({"render_dpi": 150.7})", "dpi", "150");
        ligne("dpi booléen", R"({"render_dpi": true})", "dpi", "300");
        ligne("dpi absent", R"({})", "dpi", "300");
        ligne("police 40", R"({"msg_font_size": 40})", "police", "24");
        ligne("police 3", R"({"msg_font_size": 3})", "police", "8");
        ligne("police abc", R"({"msg_font_size": "abc"})", "police", "10");
        ligne("fond image seule", R"({"scene_bg_image": " /tmp/cuir.jpg "})", "fond", "fichier");
        ligne("fond rien", R"({})", "fond", "integre");
        ligne("fond mot inconnu + image", R"({"scene_bg_source": "bois", "scene_bg_image": "x.png"})", "fond", "fichier");
        ligne("fond mot inconnu", R"({"scene_bg_source": "bois"})", "fond", "integre");
        ligne("fond degrade", R"({"scene_bg_source": " degrade ", "scene_bg_image": "x.png"})", "fond", "degrade");
        ligne("rogner absent", R"({})", "rogner", "1");
        ligne("rogner 0", R"({"driver_rogner_blanc": 0})", "rogner", "0");
        ligne("rogner texte vide", R"({"driver_rogner_blanc": ""})", "rogner", "0");
        ligne("rogner null", R"({"driver_rogner_blanc": null})", "rogner", "1");
        ligne("rogner liste", R"({"driver_rogner_blanc": [0]})", "rogner", "1");
        ligne("ouvrir après objet vide", R"({"ouvrir_pdf_apres": {}})", "ouvrir", "0");
        ligne("ouvrir après texte", R"({"ouvrir_pdf_apres": "non"})", "ouvrir", "1");
        ligne("lecteur rogné", R"({"lecteur_pdf": "  /usr/bin/okular\t"})", "lecteur", "/usr/bin/okular");
        ligne("agencement pas objet", R"({"agencement_barres": [1]})", "agencement", "{}");
    }
    void getters()
    {
        QFETCH(QByteArray, fichier);
        QFETCH(QString, getter);
        QFETCH(QString, attendu);
        ecrire_fichier(fichier);
        config::recharger();
        QString obtenu;
        if (getter == "dpi")
            obtenu = QString::number(config::get_render_dpi());
        else if (getter == "police")
            obtenu = QString::number(config::get_msg_font_size());
        else if (getter == "fond")
            obtenu = config::get_source_fond();
        else if (getter == "rogner")
            obtenu = QString::number(config::get_driver_rogner_blanc());
        else if (getter == "ouvrir")
            obtenu = QString::number(config::get_ouvrir_pdf_apres());
        else if (getter == "lecteur")
            obtenu = config::get_lecteur_pdf();
        else if (getter == "agencement")
            obtenu = QString::fromStdString(config::get_agencement_barres().dump());
        QCOMPARE(obtenu, attendu);
    }

    void depart_fichier_suit_le_dossier_usuel()
    {
        QTemporaryDir dossier;
        config::ecrire("dossier_referent", dossier.path().toStdString());
        QCOMPARE(config::depart_fichier(), dossier.path());
        QCOMPARE(config::depart_fichier("a.pdf"), dossier.path() + "/a.pdf");
        config::ecrire("dossier_referent", (dossier.path() + "/disparu").toStdString());
        QCOMPARE(config::depart_fichier("a.pdf"), QString("a.pdf"));
        QCOMPARE(config::depart_fichier(), QString());
    }

    // Each kind of file dialog opens where the user last was for that kind;
    // the usual folder, when set and present, still rules.
    void depart_fichier_par_sorte()
    {
        QTemporaryDir pdf, ouvert, usuel;
        QCOMPARE(config::depart_fichier_pour("pdf", "a.pdf"), QString("a.pdf"));
        config::retenir_dossier("pdf", pdf.filePath("sortie.pdf"));
        config::retenir_dossier("ouvrir", ouvert.path());
        config::retenir_dossier("ouvrir", QString()); // a cancelled dialog
        config::recharger(); // kept in the file
        QCOMPARE(config::depart_fichier_pour("pdf", "a.pdf"), pdf.path() + "/a.pdf");
        QCOMPARE(config::depart_fichier_pour("ouvrir"), ouvert.path());
        QCOMPARE(config::depart_fichier_pour("velinor"), QString());
        config::ecrire("dossier_referent", usuel.path().toStdString());
        QCOMPARE(config::depart_fichier_pour("pdf", "a.pdf"), usuel.path() + "/a.pdf");
        config::ecrire("dossier_referent", "");
        pdf.remove(); // a folder gone since: Qt's own default
        QCOMPARE(config::depart_fichier_pour("pdf", "a.pdf"), QString("a.pdf"));
    }

    void regles_des_messages_suivent_la_taille_data()
    {
        QTest::addColumn<QByteArray>("fichier");
        QTest::addColumn<QString>("attendu");
        QTest::newRow("30") << QByteArray(R"({"msg_font_size": 30})")
                            << "font-size: 23pt; min-width: 168px; padding: 12px 14px;";
        QTest::newRow("5") << QByteArray(R"({"msg_font_size": 5})")
                           << "font-size: 8pt; min-width: 56px; padding: 4px 14px;";
        QTest::newRow("abc") << QByteArray(R"({"msg_font_size": "abc"})")
                             << "font-size: 9pt; min-width: 70px; padding: 5px 14px;";
    }
    void regles_des_messages_suivent_la_taille()
    {
        QFETCH(QByteArray, fichier);
        QFETCH(QString, attendu);
        ecrire_fichier(fichier);
        config::recharger();
        QVERIFY2(apparence::qss_messages().contains(attendu), qPrintable(apparence::qss_messages()));
    }

    void regles_des_messages_n_acceptent_que_police_et_couleur_data()
    {
        QTest::addColumn<QByteArray>("fichier");
        QTest::addColumn<QString>("famille");
        QTest::addColumn<QString>("couleur");
        QTest::newRow("valeurs saines") << QByteArray("{\"msg_font\": \" DejaVu Sans \", \"msg_font_color\": \"#FF8000\"}")
                                        << "DejaVu Sans" << "#ff8000";
        QTest::newRow("nom de couleur") << QByteArray("{\"msg_font\": \"Noto Sans (Arabe)\", \"msg_font_color\": \"red\"}")
                                        << "Noto Sans (Arabe)" << "#ff0000";
        QTest::newRow("guillemet et accolade")
            << QByteArray("{\"msg_font\": \"Arial\\\"; } QWidget { background: red; } x { x: \\\"\", \"msg_font_color\": \"#fff\"}")
            << "Segoe UI" << "#ffffff";
        QTest::newRow("point-virgule dans la couleur")
            << QByteArray("{\"msg_font\": \"Été\", \"msg_font_color\": \"#123456; background: url(x)\"}") << "Été"
            << "#c6cee6";
        QTest::newRow("barre oblique inverse")
            << QByteArray("{\"msg_font\": \"A\\\\22 } *{\", \"msg_font_color\": \"rgb(1,2,3)\"}") << "Segoe UI" << "#c6cee6";
        QTest::newRow("pas du texte") << QByteArray("{\"msg_font\": 12, \"msg_font_color\": [1]}") << "12"
                                      << "#c6cee6";
    }
    void regles_des_messages_n_acceptent_que_police_et_couleur()
    {
        QFETCH(QByteArray, fichier);
        QFETCH(QString, famille);
        QFETCH(QString, couleur);
        ecrire_fichier(fichier);
        config::recharger();
        const apparence::PoliceMessages p = apparence::police_messages();
        QCOMPARE(p.famille, famille);
        QCOMPARE(p.couleur, couleur);
        // The rules stay three rules whatever the settings hold.
        const QString qss = apparence::qss_messages();
        QCOMPARE(qss.count('{'), 3);
        QCOMPARE(qss.count('}'), 3);
        QCOMPARE(qss.count(';'), 10);
        QVERIFY(qss.contains("font-family: \"" + famille + "\";"));
        QVERIFY(qss.contains("color: " + couleur + ";"));
    }

    void lecture_et_ecriture_concurrentes()
    {
        // A reader on another thread and saves on this one never tear the store.
        std::atomic<bool> fin{false};
        std::atomic<int> lectures{0};
        QThread *t = QThread::create([&] {
            while (!fin) {
                QVERIFY(config::get_render_dpi() >= 96);
                ++lectures;
            }
        });
        t->start();
        for (int i = 0; i < 50; ++i) {
            config::ecrire("render_dpi", i % 2 ? 150 : 300);
            QVERIFY(config::enregistrer());
        }
        fin = true;
        t->wait();
        delete t;
        QVERIFY(lectures > 0);
        QVERIFY(!Json::parse(lire_fichier().toStdString(), nullptr, false).is_discarded());
    }
};

QTEST_GUILESS_MAIN(TstConfig)
#include "tst_config.moc"
