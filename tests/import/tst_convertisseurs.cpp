#include "app/config.h"
#include "import/convertisseurs.h"
#include "import/erreurs.h"
#include "support/dossiers.h"
#include "support/fichiers.h"
#include "support/pilote.h"
#include "support/programmes.h"
#include "support/reglages.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <QtTest>

#include <unistd.h>

using namespace convertisseurs;


class TstConvertisseurs : public QObject
{
    Q_OBJECT

    QTemporaryDir dossier_;
    QByteArray path_;

    QString sous(const QString &nom) { return dossier_.filePath(nom); }

private slots:
    // A LibreOffice that notes its arguments in `args`, then writes its PDF.
    QString soffice_qui_note(const QString &args)
    {
        return faux_programme(sous("lo_note"), "soffice",
                              "for a; do echo \"$a\"; done > \"" + args.toUtf8() + "\"\n"
                              "while [ \"$1\" != --outdir ]; do shift; done\n"
                              "echo '%PDF' > \"$2/d.pdf\"\n");
    }

    QString premier_argument(const QString &args)
    {
        QFile f(args);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readLine()).trimmed() : QString();
    }

    void initTestCase()
    {
        isoler_dossiers(dossier_.path());
        qputenv("HOME", dossier_.path().toLocal8Bit());
        path_ = qgetenv("PATH");
    }

    void init()
    {
        poser_reglages("{}");
        qputenv("PATH", sous("vide").toLocal8Bit());
    }

    void cleanupTestCase()
    {
        qputenv("PATH", path_);
        qunsetenv("SystemRoot");
    }

    void preferences_data()
    {
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QStringList>("cles");
        QTest::newRow(".docx") << ".docx" << QStringList{"word", "libreoffice"};
        QTest::newRow(".XLSX en capitales") << ".XLSX" << QStringList{"word", "libreoffice"};
        QTest::newRow(".ppt") << ".ppt" << QStringList{"word", "libreoffice"};
        QTest::newRow(".xcf") << ".xcf" << QStringList{"imagemagick", "gimp"};
        QTest::newRow(".png: personne") << ".png" << QStringList{};
    }

    void preferences()
    {
        QFETCH(QString, ext);
        QFETCH(QStringList, cles);
        QCOMPARE(convertisseurs_pour(ext), cles);
    }

    void identifier_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QString>("cle");
        QTest::newRow("gimp-console-2.10.exe") << "gimp-console-2.10.exe" << ".xcf" << "gimp";
        QTest::newRow("magick.exe") << "magick.exe" << ".xcf" << "imagemagick";
        QTest::newRow("soffice.bin") << "soffice.bin" << ".docx" << "libreoffice";
        QTest::newRow("WINWORD.EXE") << "WINWORD.EXE" << ".doc" << "word";
        QTest::newRow("soffice pour .xcf: non") << "soffice.exe" << ".xcf" << "";
        QTest::newRow("sans extension: toute la table") << "soffice.exe" << "" << "libreoffice";
        QTest::newRow("éditeur de texte") << "notepad.exe" << ".xcf" << "";
    }

    void identifier()
    {
        QFETCH(QString, nom);
        QFETCH(QString, ext);
        QFETCH(QString, cle);
        QCOMPARE(convertisseurs::identifier("C:/Programmes/" + nom, ext), cle);
    }

    void trouver_sur_le_chemin_puis_retenu()
    {
        const QString soffice = faux_programme(sous("bin1"), "soffice");
        qputenv("PATH", sous("bin1").toLocal8Bit());
        QCOMPARE(trouver("libreoffice"), soffice);
        QCOMPARE(QString::fromStdString(config::lire(CLE_CHEMINS)["libreoffice"].get<std::string>()), soffice);
        // Saved at once, and used without searching again.
        QVERIFY(config::load_config()[CLE_CHEMINS].contains("libreoffice"));
        qputenv("PATH", sous("vide").toLocal8Bit());
        QCOMPARE(trouver("libreoffice"), soffice);

        // A remembered file that has gone is ignored; the search starts again.
        QFile::remove(soffice);
        QCOMPARE(chemin_retenu("libreoffice"), QString());
        const QString autre = faux_programme(sous("bin2"), "libreoffice");
        qputenv("PATH", sous("bin2").toLocal8Bit());
        QCOMPARE(trouver("libreoffice"), autre);
        QCOMPARE(chemin_retenu("libreoffice"), autre);
    }

    void anciennes_cles()
    {
        const QString word = faux_programme(sous("office"), "WINWORD.EXE");
        poser_reglages(QString(R"({"msoffice_word": "  %1 ", "libreoffice_soffice": ""})").arg(word).toUtf8());
        QCOMPARE(chemin_retenu("word"), word);
        QCOMPARE(chemin_retenu("libreoffice"), QString());
        QVERIFY(config::lire(CLE_CHEMINS).is_object());
        QVERIFY(!config::lire(CLE_CHEMINS).contains("libreoffice"));
    }

    void retenir_leve_le_refus_et_chemin_vide_oublie()
    {
        noter_refus("gimp");
        noter_refus("gimp");
        QCOMPARE(config::lire(CLE_REFUS).size(), size_t(1));
        QVERIFY(refuse("gimp"));
        const QString gimp = faux_programme(sous("g"), "gimp-console");
        retenir("gimp", " " + gimp + " ");
        QVERIFY(!refuse("gimp"));
        QCOMPARE(chemin_retenu("gimp"), gimp);
        retenir("gimp", "");
        QCOMPARE(chemin_retenu("gimp"), QString());
    }

    void motifs_tries_par_ordre_decroissant()
    {
        const QString base = sous("Program Files");
        faux_programme(base + "/GIMP 2/bin", "gimp-console-2.10.exe");
        const QString trois = faux_programme(base + "/GIMP 3/bin", "gimp-console-3.0.exe");
        QDir().mkpath(base + "/GIMP 4/bin/gimp-console-4.0.exe"); // a folder, not a file
        QCOMPARE(_premier_selon_motifs({base + "/Nulle part/x.exe", base + "/GIMP */bin/gimp-console-*.exe"}),
                 QDir::toNativeSeparators(trois));
        QCOMPARE(_premier_selon_motifs({"relatif/*.exe"}), QString());
    }

    void non_refuse_les_deux_et_ne_redemande_pas()
    {
        Pilote pilote;
        pilote.puis(pilote.repondre(QMessageBox::No));
        QCOMPARE(sur_un_fil([] { return demander("imagemagick", ".xcf"); }), QString());
        QVERIFY(pilote.fini());
        QCOMPARE(pilote.journal.size(), 1);
        QCOMPARE(pilote.journal[0],
                 QString("Velinor|Velinor ne sait pas ouvrir les fichiers .xcf tout seul.\n\n"
                         "Il peut se servir de ImageMagick pour les fichiers GIMP (.xcf), mais ne l'a pas trouvé "
                         "sur cet ordinateur.\n\nVoulez-vous indiquer où il est installé ?\n\n"
                         "Si vous répondez Non, la question ne sera plus posée. Vous pourrez toujours ouvrir le "
                         "document dans son logiciel habituel et l'imprimer vers l'imprimante « Velinor »."));
        QVERIFY(refuse("imagemagick"));
        QVERIFY(refuse("gimp"));
        QVERIFY(config::load_config()[CLE_REFUS].size() == 2);
        // Neither is asked about again.
        QCOMPARE(sur_un_fil([] { return demander("gimp", ".xcf") + demander("imagemagick", ".xcf"); }),
                 QString());
        QVERIFY(!QApplication::activeModalWidget());
    }

    void oui_puis_annuler_ne_note_rien_puis_oui_retient()
    {
        Pilote pilote;
        pilote.puis(pilote.repondre(QMessageBox::Yes)).puis(Pilote::annuler_fichier());
        QCOMPARE(sur_un_fil([] { return demander("libreoffice", ".docx"); }), QString());
        QVERIFY(pilote.fini());
        QVERIFY(!refuse("libreoffice") && !refuse("word"));

        const QString soffice = faux_programme(sous("lo"), "soffice");
        pilote.puis(pilote.repondre(QMessageBox::Yes)).puis(Pilote::fichier(soffice));
        QCOMPARE(sur_un_fil([] { return demander("libreoffice", ".docx"); }), soffice);
        QCOMPARE(chemin_retenu("libreoffice"), soffice);
    }

    void sans_questions_rien_n_est_demande()
    {
        const auto r = sur_un_fil([] {
            pont::SansQuestions silence;
            return demander("word", ".doc") + convertisseurs::designer_a_la_main(".doc").second;
        });
        QCOMPARE(r, QString());
        QVERIFY(!refuse("word"));
    }

    void designer_a_la_main_data()
    {
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QString>("nom");
        QTest::addColumn<QString>("cle");
        QTest::newRow("gimp-console-2.10.exe") << ".xcf" << "gimp-console-2.10.exe" << "gimp";
        QTest::newRow("magick.exe") << ".xcf" << "magick.exe" << "imagemagick";
        QTest::newRow("soffice.bin") << ".docx" << "soffice.bin" << "libreoffice";
        QTest::newRow("éditeur de texte refusé") << ".xcf" << "notepad.exe" << "";
    }

    void designer_a_la_main()
    {
        QFETCH(QString, ext);
        QFETCH(QString, nom);
        QFETCH(QString, cle);
        for (const QString &k : convertisseurs_pour(ext))
            noter_refus(k);
        const QString exe = faux_programme(sous("ailleurs"), nom);
        Pilote pilote;
        pilote.puis(pilote.bouton("Désigner un logiciel…")).puis(Pilote::fichier(exe));
        if (cle.isEmpty())
            pilote.puis(pilote.message());
        const auto [k, chemin] = sur_un_fil([ext] { return convertisseurs::designer_a_la_main(ext); });
        QVERIFY(pilote.fini());
        QCOMPARE(k, cle);
        const QString noms = ext == ".xcf" ? "ImageMagick ou GIMP" : "Microsoft Office ou LibreOffice";
        QCOMPARE(pilote.journal[0], "Velinor|Velinor ne sait pas ouvrir les fichiers " + ext
                                        + " tout seul, et n'a trouvé ni " + noms + " sur cet ordinateur.");
        if (cle.isEmpty()) {
            QCOMPARE(chemin, QString());
            QCOMPARE(pilote.journal[1], "Velinor|Velinor ne sait pas se servir de ce logiciel.\n\nPour les fichiers "
                                            + ext + ", il sait piloter " + noms
                                            + ".\n\nPour tout autre logiciel, imprimez depuis celui-ci vers "
                                              "l'imprimante « Velinor ».");
            QVERIFY(config::lire(CLE_CHEMINS).empty());
        } else {
            QCOMPARE(chemin, exe);
            QCOMPARE(chemin_retenu(cle), exe);
            QVERIFY(!refuse(cle));
        }
    }

    void designer_fermer()
    {
        Pilote pilote;
        pilote.puis(pilote.bouton("Fermer"));
        const auto r = sur_un_fil([] { return convertisseurs::designer_a_la_main(".docx"); });
        QVERIFY(pilote.fini());
        QCOMPARE(r, (std::pair<QString, QString>{}));
    }

    void libreoffice_pdf_sous_un_autre_nom()
    {
        // Writes its PDF under another name, and shows which arguments it got.
        const QString faux = faux_programme(sous("lo2"), "soffice",
                                       "for a; do echo \"$a\"; done > \"$ARGS\"\n"
                                       "while [ \"$1\" != --outdir ]; do shift; done\n"
                                       "echo '%PDF' > \"$2/autre nom.pdf\"\n");
        QTemporaryDir sortie;
        const QString args = sous("args.txt");
        qputenv("ARGS", args.toLocal8Bit());
        const QString doc = ecrire_fichier(dossier_, "-rapport final.odt", "x");
        QCOMPARE(convertir_en_pdf(faux, doc, sortie.path()), sortie.filePath("autre nom.pdf"));
        QFile f(args);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lignes = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lignes.size(), 7);
        QCOMPARE(lignes[0], "-env:UserInstallation=" + QUrl::fromLocalFile(profil_libreoffice()).toString());
        QCOMPARE(lignes.mid(1), (QStringList{"--headless", "--convert-to", "pdf", "--outdir", sortie.path(), doc}));
    }

    void echecs_des_recettes()
    {
        QTemporaryDir sortie;
        const QString doc = ecrire_fichier(dossier_, "d.odt", "x");
        const QString echoue = faux_programme(sous("e"), "soffice", "echo 'pas de \xc3\xa9t\xff' >&2\nexit 3\n");
        QVERIFY_THROWS_EXCEPTION(ErreurLecture, convertir_en_pdf(echoue, doc, sortie.path()));
        try {
            convertir_en_pdf(echoue, doc, sortie.path());
        } catch (const ErreurLecture &e) {
            QCOMPARE(e.message(), QString("LibreOffice n'a pas pu convertir le fichier.\nDétail : pas de ét\uFFFD\n"));
        }
        const QString muet = faux_programme(sous("m"), "soffice");
        try {
            convertir_en_pdf(muet, doc, sortie.path());
            QFAIL("aucun PDF");
        } catch (const ErreurLecture &e) {
            QCOMPARE(e.message(), QString("LibreOffice n'a produit aucun fichier PDF."));
        }

        // GIMP that exits normally but writes nothing: its detail cut at 400 characters.
        const QString gimp = faux_programme(sous("g2"), "gimp-console", "i=0; while [ $i -lt 1000 ]; do printf x >&2; i=$((i+1)); done\n");
        const QString xcf = ecrire_fichier(dossier_, "i.xcf", "gimp xcf ");
        try {
            xcf_via_gimp(gimp, xcf);
            QFAIL("GIMP n'a rien écrit");
        } catch (const ErreurLecture &e) {
            QCOMPARE(e.message(), "GIMP n'a pas pu convertir ce fichier XCF.\nDétail : " + QString(400, 'x'));
        }
        const QString magick = faux_programme(sous("im"), "magick", "exit 1\n");
        try {
            xcf_via_imagemagick(magick, xcf);
            QFAIL("ImageMagick a échoué");
        } catch (const ErreurLecture &e) {
            QCOMPARE(e.message(), QString("ImageMagick n'a pas pu lire ce fichier XCF."));
        }
        // Failed recipes leave no temporary PNG behind.
        QCOMPARE(QDir::temp().entryList({"velinor_*.png"}), QStringList());
    }

    void script_gimp()
    {
        // The XCF loader is named, not guessed from the bytes.
        QCOMPARE(convertisseurs::script_gimp("C:\\Images\\a \"b\".xcf", "C:\\Temp\\o.png"),
                 QString("(let* ((image (car (gimp-xcf-load 0 \"C:/Images/a \\\"b\\\".xcf\" "
                         "\"C:/Images/a \\\"b\\\".xcf\"))) (calque (car (gimp-image-flatten image)))) "
                         "(gimp-file-save RUN-NONINTERACTIVE image calque \"C:/Temp/o.png\" \"C:/Temp/o.png\") "
                         "(gimp-image-delete image))"));
    }

    void arguments_selon_la_version_de_gimp()
    {
        QCOMPARE(convertisseurs::arguments_gimp("/a/i.xcf", "/t/o.png", 2),
                 (QStringList{"-i", "-d", "-f", "-b",
                              "(let* ((image (car (gimp-xcf-load 0 \"/a/i.xcf\" \"/a/i.xcf\"))) "
                              "(calque (car (gimp-image-flatten image)))) "
                              "(gimp-file-save RUN-NONINTERACTIVE image calque \"/t/o.png\" \"/t/o.png\") "
                              "(gimp-image-delete image))",
                              "-b", "(gimp-quit 0)"}));
        // GIMP 3: one string per file, no drawable to save, and the batch language named.
        QCOMPARE(convertisseurs::arguments_gimp("C:\\a\\i.xcf", "C:\\t\\o.png", 3),
                 (QStringList{"-i", "-d", "-f", "--batch-interpreter=plug-in-script-fu-eval", "-b",
                              "(let* ((image (car (gimp-xcf-load RUN-NONINTERACTIVE \"C:/a/i.xcf\"))) "
                              "(calque (car (gimp-image-flatten image)))) "
                              "(gimp-file-save RUN-NONINTERACTIVE image \"C:/t/o.png\" -1) "
                              "(gimp-image-delete image))",
                              "-b", "(gimp-quit 0)"}));
        // ImageMagick: XCF named as the coder, every visible layer over white.
        QCOMPARE(convertisseurs::arguments_imagemagick("/a/i.xcf", "/t/o.png"),
                 (QStringList{"xcf:/a/i.xcf", "-background", "white", "-flatten", "png:/t/o.png"}));
    }

    void version_de_gimp_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::addColumn<int>("version");
        QTest::newRow("2.10 sous Windows") << "C:/Program Files/GIMP 2/bin/gimp-console-2.10.exe" << 2;
        QTest::newRow("3.0 sous Windows") << "C:/Program Files/GIMP 3/bin/gimp-console-3.0.exe" << 3;
        QTest::newRow("gimp-3.0") << "C:/Program Files/GIMP 3/bin/gimp-3.0.exe" << 3;
        QTest::newRow("Linux 2.10") << "/usr/bin/gimp-console-2.10" << 2;
        QTest::newRow("sans numéro") << "/usr/bin/gimp-console" << 0;
    }

    void version_de_gimp()
    {
        QFETCH(QString, nom);
        QFETCH(int, version);
        QCOMPARE(convertisseurs::version_gimp_du_nom(nom), version);
    }

    void version_de_gimp_demandee_au_programme()
    {
        QCOMPARE(convertisseurs::version_gimp_du_texte("GNU Image Manipulation Program version 3.0.4\n"), 3);
        QCOMPARE(convertisseurs::version_gimp_du_texte("rien"), 0);
        const QString trois = faux_programme(sous("g3"), "gimp-console",
                                             "[ \"$1\" = --version ] && echo 'GNU Image Manipulation Program version 3.0.2'\n");
        QCOMPARE(convertisseurs::version_gimp(trois), 3);
        // Named through its link's target.
        QFile::link(faux_programme(sous("g2"), "gimp-console-2.10"), sous("g2/gimp-console"));
        QCOMPARE(convertisseurs::version_gimp(sous("g2/gimp-console")), 2);
        // Nothing tells: the 2.10 route.
        QCOMPARE(convertisseurs::version_gimp(faux_programme(sous("g0"), "gimp-console")), 2);
    }

    void convert_de_windows_n_est_pas_imagemagick_data()
    {
        QTest::addColumn<QString>("chemin");
        QTest::addColumn<QString>("cle");
        QTest::addColumn<bool>("systeme");
        QTest::newRow("System32") << "C:\\Windows\\System32\\convert.exe" << "imagemagick" << true;
        QTest::newRow("casse différente") << "c:/WINDOWS/system32/CONVERT.EXE" << "imagemagick" << true;
        QTest::newRow("SysWOW64") << "C:/Windows/SysWOW64/convert.exe" << "imagemagick" << true;
        QTest::newRow("ImageMagick") << "C:/Program Files/ImageMagick-7/convert.exe" << "imagemagick" << false;
        QTest::newRow("magick dans Windows") << "C:/Windows/magick.exe" << "imagemagick" << false;
        QTest::newRow("autre clé") << "C:/Windows/System32/convert.exe" << "gimp" << false;
        QTest::newRow("dossier voisin") << "C:/WindowsApps/convert.exe" << "imagemagick" << false;
    }

    void convert_de_windows_n_est_pas_imagemagick()
    {
        QFETCH(QString, chemin);
        QFETCH(QString, cle);
        QFETCH(bool, systeme);
        QCOMPARE(convertisseurs::outil_du_systeme(cle, chemin, "C:\\Windows"), systeme);
        QVERIFY(!convertisseurs::outil_du_systeme(cle, chemin, ""));
    }

    void convert_du_systeme_ni_cherche_ni_retenu()
    {
        const QString windows = sous("Windows");
        const QString disque = faux_programme(windows + "/System32", "convert");
        qputenv("SystemRoot", QFile::encodeName(windows));
        qputenv("PATH", QFile::encodeName(windows + "/System32"));
        QCOMPARE(chercher("imagemagick"), QString());
        retenir("imagemagick", disque);
        QCOMPARE(chemin_retenu("imagemagick"), QString());
        // magick is preferred wherever it lies.
        const QString magick = faux_programme(sous("im7"), "magick");
        qputenv("PATH", QFile::encodeName(windows + "/System32:" + sous("im7")));
        QCOMPARE(trouver("imagemagick"), magick);
        qunsetenv("SystemRoot");
    }

    void un_profil_libre_est_attendu()
    {
        // Every profile busy (another Velinor converting): the conversion waits, then takes the first freed.
        QVERIFY(dossier_prive(dossier_des_profils()));
        std::vector<std::unique_ptr<QLockFile>> occupes;
        for (int rang = 0; rang < 8; ++rang) {
            occupes.push_back(std::make_unique<QLockFile>(profil_libreoffice(rang) + ".lock"));
            QVERIFY(occupes.back()->tryLock(0));
        }
        const QString args = sous("args_attente.txt");
        const QString faux = soffice_qui_note(args);
        const QString doc = ecrire_fichier(dossier_, "d.odt", "x");
        QTemporaryDir sortie;
        const QString vers = sortie.path();
        auto conversion = QtConcurrent::run([=] { return convertir_en_pdf(faux, doc, vers); });
        QTest::qWait(700);
        QVERIFY(!conversion.isFinished());
        QVERIFY(!QFile::exists(args));
        occupes[5]->unlock();
        QTRY_VERIFY_WITH_TIMEOUT(conversion.isFinished(), 10000);
        QCOMPARE(conversion.result(), sortie.filePath("d.pdf"));
        QCOMPARE(premier_argument(args), "-env:UserInstallation=" + QUrl::fromLocalFile(profil_libreoffice(5)).toString());

        // Stopped while it waits: a stop, at once.
        occupes[5]->lock();
        QString message;
        std::unique_ptr<QThread> fil(QThread::create([&] {
            try {
                convertir_en_pdf(faux, doc, sortie.path());
            } catch (const pont::Annulation &e) {
                message = e.message();
            } catch (const ErreurLecture &) {
            }
        }));
        fil->start();
        QTest::qWait(300);
        fil->requestInterruption();
        QVERIFY(fil->wait(2000));
        QCOMPARE(message, QString("chargement interrompu"));
    }

    void un_reste_sur_le_profil_est_fini()
    {
        // A LibreOffice left running on profile 1 by a Velinor that died (its lock is gone).
        QVERIFY(dossier_prive(dossier_des_profils()));
        const QString argument = "-env:UserInstallation=" + QUrl::fromLocalFile(profil_libreoffice(0)).toString();
        QProcess reste;
        reste.start("/bin/sh", {"-c", "read ligne", "soffice", argument});
        QVERIFY(reste.waitForStarted());
        // Another profile's user is left alone.
        QProcess voisin;
        voisin.start("/bin/sh", {"-c", "read ligne", "soffice", argument + "0"});
        QVERIFY(voisin.waitForStarted());
        const QString args = sous("args_reste.txt");
        const QString doc = ecrire_fichier(dossier_, "d.odt", "x");
        QTemporaryDir sortie;
        convertir_en_pdf(soffice_qui_note(args), doc, sortie.path());
        QCOMPARE(premier_argument(args), argument);
        QVERIFY(reste.waitForFinished(3000));
        QVERIFY2(reste.exitStatus() == QProcess::CrashExit, qPrintable(QString::number(reste.exitCode()) + reste.readAllStandardError()));
        QCOMPARE(voisin.state(), QProcess::Running);
        voisin.kill();
        voisin.waitForFinished();
    }

    void profils_dans_un_dossier_prive()
    {
        const QString profils = dossier_des_profils();
        QCOMPARE(profils, QDir(qEnvironmentVariable("XDG_CACHE_HOME")).filePath("velinor/libreoffice"));
        // Open to all, as another program might have left it: closed again.
        QVERIFY(QDir().mkpath(profils));
        QFile::setPermissions(profils, QFile::Permissions(0x7777));
        QVERIFY(dossier_prive(profils));
        QCOMPARE((QFile::permissions(profils) & 0x7077).toInt(), 0x7000);

        // A link in its place is not ours to trust: a private throw-away profile serves instead.
        QVERIFY(QDir(profils).removeRecursively());
        QVERIFY(QDir().mkpath(sous("lieu_du_lien")));
        QVERIFY(QFile::link(sous("lieu_du_lien"), profils));
        QVERIFY(!dossier_prive(profils));
        const QString args = sous("args_lien.txt");
        const QString doc = ecrire_fichier(dossier_, "d.odt", "x");
        QTemporaryDir sortie;
        convertir_en_pdf(soffice_qui_note(args), doc, sortie.path());
        const QString profil = QUrl(premier_argument(args).mid(QString("-env:UserInstallation=").size())).toLocalFile();
        QVERIFY2(profil.startsWith(QDir::tempPath() + "/velinor_lo_"), qPrintable(profil));
        QVERIFY(!QFileInfo::exists(profil));
        QVERIFY(QDir(sous("lieu_du_lien")).isEmpty());
        QFile::remove(profils);

        // Owned by somebody else (only root can make one here).
        QVERIFY(QDir().mkpath(profils));
        if (::chown(QFile::encodeName(profils).constData(), 65534, 65534) != 0)
            QSKIP("seul root peut donner un dossier à un autre utilisateur");
        QVERIFY(!dossier_prive(profils));
        QVERIFY(QDir(profils).removeRecursively());
    }
};

QTEST_MAIN(TstConvertisseurs)
#include "tst_convertisseurs.moc"
