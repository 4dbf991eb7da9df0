// The records on a real PostgreSQL server, beyond the store's tests that run on both engines
// (StoreTest, TransferTest): what the connection faults say, the administrator's script, eight
// workstations at once, the server stopped or killed under a save and an import, the copy.

#include "Deadline.h"
#include "DossiersCommand.h"
#include "Engines.h"
#include "PostgresServer.h"
#include "TempDir.h"
#include "records/PostgresStore.h"
#include "records/RecordsCopy.h"
#include "records/RecordsTransfer.h"
#include "records/ServerConnection.h"
#include "records/VisitRecords.h"

#include <QBuffer>
#include <QSet>

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace {

using namespace vimora::records;
using testcommon::PostgresServer;
using vimora::Sex;

// One server for the whole program; each test takes bases of its own.
PostgresServer& server() {
    return recordstest::testServer();
}

class ServerStore : public testing::Test {
protected:
    void SetUp() override {
        if (const std::string missing = PostgresServer::missing(); !missing.empty())
            GTEST_SKIP() << missing;
        static int counter = 0;
        m_base = "base" + std::to_string(++counter);
        server().createBase(m_base);
    }

    QString uri() const { return QString::fromStdString(server().uri(m_base)); }
    std::string count(const std::string& table) const {
        return server().sql("SELECT count(*) FROM " + table, m_base);
    }

    static Patient somePatient(const QString& dossier) {
        Patient patient;
        patient.dossier = dossier;
        patient.nom = QStringLiteral("Lefèvre");
        patient.prenom = QStringLiteral("Éloïse");
        patient.sexe = Sex::Female;
        patient.naissance = QDate(2015, 3, 1);
        return patient;
    }

    static Visit someVisit(qint64 patientId, const QString& remarque, QDate date = QDate(2021, 3, 1),
                           const QString& poids = QStringLiteral("22")) {
        Patient patient = somePatient({});
        patient.id = patientId;
        Visit visit = assessMeasurement(patient, date, poids, QStringLiteral("1,15"));
        visit.remarque = remarque;
        return visit;
    }

    std::string m_base;
};

std::string errorOfOpening(const QString& uri) {
    try {
        PostgresStore store(uri);
    } catch (const StoreError& error) {
        return error.message().toStdString();
    }
    return "(opened)";
}

TEST_F(ServerStore, EachConnectionFaultSaysWhich) {
    const PostgresServer& pg = server();
    pg.sql("CREATE ROLE sans_droits LOGIN PASSWORD 'autre'");
    pg.sql("GRANT CONNECT ON DATABASE " + m_base + " TO sans_droits");
    { PostgresStore created(uri()); }
    const testcommon::TemporaryDirectory directory;
    const std::string wrongPassword = directory / "wrong";
    pg.writePassFile(wrongPassword, "pas-le-bon");
    const std::string otherRole = directory / "other";
    std::ofstream(otherRole) << "127.0.0.1:" << pg.port() << ":*:sans_droits:autre\n";
    std::filesystem::permissions(otherRole,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const std::string oneBase = directory / "one";
    std::ofstream(oneBase) << "127.0.0.1:" << pg.port() << ":" << m_base << ":vimora:x\n";
    std::filesystem::permissions(oneBase,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    struct Row {
        const char* name;
        std::string uri;
        std::string passFile;
        const char* expected;
    };
    const std::string unusedPort = "postgresql://vimora@127.0.0.1:" + std::to_string(pg.port() + 1) + "/x";
    const Row rows[] = {
        {"Unreachable", unusedPort, pg.passFile(), "ne répond pas"},
        {"UnknownHost", "postgresql://vimora@serveur-absent.invalid/x", pg.passFile(),
         "nom d'hôte n'existe pas"},
        {"WrongPassword", pg.uri(m_base), wrongPassword, "refuse le mot de passe"},
        {"NoPassword", pg.uri(m_base), directory / "none", "aucun n'a été trouvé"},
        {"NoSuchBase", pg.uri("absente"), pg.passFile(), "n'existe pas sur ce serveur"},
        {"NoSuchBaseWithAPasswordForAnother", pg.uri("absente"), oneBase, "vérifiez le nom de la base"},
        // A name is only a name, whatever words it holds.
        {"NoSuchBaseNamedSsl", pg.uri("sslbase"), pg.passFile(), "n'existe pas sur ce serveur"},
        {"SslRequiredOfAServerWithout", pg.uri(m_base, "vimora", "sslmode=require"), pg.passFile(),
         "connexion chiffrée"},
        {"RoleNotAllowedIn", pg.uri("vimora", "sans_droits"), otherRole, "n'autorise pas ce rôle"},
        {"RoleWithoutRights", pg.uri(m_base, "sans_droits"), otherRole, "n'a pas les droits nécessaires"},
        {"PasswordInUri", "postgresql://vimora:secret-en-clair@127.0.0.1:1/x", pg.passFile(),
         "contient un mot de passe"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        setenv("PGPASSFILE", row.passFile.c_str(), 1);
        const std::string message = errorOfOpening(QString::fromStdString(row.uri));
        EXPECT_NE(message.find(row.expected), std::string::npos) << message;
        EXPECT_EQ(message.find("secret-en-clair"), std::string::npos) << message;
    }
    setenv("PGPASSFILE", pg.passFile().c_str(), 1);
}

TEST_F(ServerStore, TheUriParametersReachTheServerAsGiven) {
    const std::string socketUri = "postgresql:///" + m_base + "?host=" + server().directory().string() +
                                  "&port=" + std::to_string(server().port()) +
                                  "&user=vimora&application_name=poste%203";
    PostgresStore store(QString::fromStdString(socketUri));
    EXPECT_EQ(server().sql("SELECT application_name FROM pg_stat_activity WHERE datname = '" + m_base + "'"),
              "poste 3\n");
}

// A server that takes the connection and never answers: the attempt ends by itself.
TEST_F(ServerStore, ASilentServerIsGivenUpWithinTenSeconds) {
    const int silent = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(listen(silent, 4), 0);
    ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const QString uri = QStringLiteral("postgresql://vimora@127.0.0.1:%1/x").arg(ntohs(address.sin_port));
    EXPECT_TRUE(testcommon::trueWithin(
        15, [&] { return errorOfOpening(uri).find("ne répond pas") != std::string::npos; }));
    close(silent);
}

// What libpq reads in an address decides: a password anywhere is refused and never shown, and a
// server reached through the network is used only with TLS.
TEST(ServerAddress, NeverShowsAPasswordAndRequiresTlsOverTheNetwork) {
    struct Row {
        const char* name;
        const char* uri;
        const char* pgsslmode; ///< the environment's PGSSLMODE, or none
        const char* expected;  ///< in the connection options, or in the refusal
        const char* absent;
    };
    const Row rows[] = {
        {"PasswordBeforeAQuestionMark", "postgresql://vimora:Tr0ub4dor?&3@127.0.0.1:55432/dossiers", nullptr,
         "contient un mot de passe", "Tr0ub"},
        {"PasswordWithASlash", "postgresql://vimora:Tr0ub/4dor3@127.0.0.1:55432/dossiers", nullptr,
         "n'est pas une adresse de connexion PostgreSQL valide", "4dor3"},
        {"PasswordWithAnAt", "postgresql://vimora:S3cr@t99@127.0.0.1:55432/dossiers", nullptr,
         "contient un mot de passe", "t99"},
        {"PasswordParameter", "postgresql://hote.example/base?password=s3cret&sslmode=require", nullptr,
         "« postgresql://hote.example/base?sslmode=require »", "s3cret"},
        {"SslPasswordParameter", "postgres://vimora@hote.example/base?sslpassword=s3cret&sslmode=verify-full",
         nullptr, "« postgres://vimora@hote.example/base?sslmode=verify-full »", "s3cret"},
        {"NetworkWithoutSslmode", "postgresql://vimora@dossiers.cabinet.example/base", nullptr,
         "sslmode=require", "sslmode=prefer"},
        {"NetworkAddressWithoutSslmode", "postgresql://vimora@192.168.1.10:5432/base", nullptr,
         "sslmode=require", "sslmode=prefer"},
        {"OneNetworkHostOfAList", "postgresql://vimora@127.0.0.1,dossiers.cabinet.example/base", nullptr,
         "sslmode=require", "sslmode=prefer"},
        {"NetworkVerifyFull", "postgresql://vimora@dossiers.cabinet.example/base?sslmode=verify-full",
         nullptr, "sslmode='verify-full'", "sslmode=require"},
        {"NetworkPrefer", "postgresql://vimora@dossiers.cabinet.example/base?sslmode=prefer", nullptr,
         "le paramètre sslmode=prefer", "sslmode='prefer'"},
        {"NetworkAllow", "postgresql://vimora@10.0.0.2/base?sslmode=allow", nullptr,
         "le paramètre sslmode=allow", "sslmode='allow'"},
        {"NetworkDisable", "postgresql://vimora@[2001:db8::5]/base?sslmode=disable", nullptr,
         "le paramètre sslmode=disable", "sslmode='disable'"},
        {"NetworkDisabledByTheEnvironment", "postgresql://vimora@dossiers.cabinet.example/base", "disable",
         "la variable d'environnement PGSSLMODE=disable", "connect_timeout"},
        {"NetworkVerifiedByTheEnvironment", "postgresql://vimora@dossiers.cabinet.example/base",
         "verify-full", "connect_timeout", "sslmode"},
        {"LoopbackKeepsLibpqsDefault", "postgresql://vimora@127.0.0.1:5432/base", nullptr, "host='127.0.0.1'",
         "sslmode"},
        {"LocalhostKeepsLibpqsDefault", "postgresql://vimora@localhost/base?sslmode=disable", nullptr,
         "sslmode='disable'", "sslmode=require"},
        {"IPv6LoopbackKeepsLibpqsDefault", "postgresql://vimora@[::1]/base", nullptr, "host='::1'",
         "sslmode"},
        {"SocketKeepsLibpqsDefault", "postgresql:///base?host=/run/postgresql&sslmode=prefer", nullptr,
         "sslmode='prefer'", "sslmode=require"},
        {"TunnelThroughTheLoopback", "postgresql://vimora@dossiers.cabinet.example/base?hostaddr=127.0.0.1",
         nullptr, "hostaddr='127.0.0.1'", "sslmode"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.pgsslmode != nullptr)
            setenv("PGSSLMODE", row.pgsslmode, 1);
        std::string result;
        try {
            result = serverConnectOptions(QString::fromUtf8(row.uri)).toStdString();
        } catch (const StoreError& error) {
            result = error.message().toStdString();
        }
        unsetenv("PGSSLMODE");
        EXPECT_NE(result.find(row.expected), std::string::npos) << result;
        EXPECT_EQ(result.find(row.absent), std::string::npos) << result;
    }

    const struct {
        const char* uri;
        const char* shown;
    } shown[] = {
        {"postgresql://vimora:s3cret@hote:5432/base", "postgresql://vimora@hote:5432/base"},
        {"postgres://hote/base?sslmode=verify-full&password=s3cret",
         "postgres://hote/base?sslmode=verify-full"},
        {"postgresql://vimora:Tr0ub4dor?&3@127.0.0.1:55432/dossiers",
         "postgresql://vimora@127.0.0.1:55432/dossiers"},
        {"postgresql://vimora:S3cr@t99@127.0.0.1:55432/dossiers", ""},
        {"postgresql:///base?host=/run/postgresql&application_name=poste%203",
         "postgresql:///base?host=/run/postgresql&application_name=poste%203"},
    };
    for (const auto& row : shown)
        EXPECT_EQ(shownUri(QString::fromUtf8(row.uri)).toStdString(), row.shown);
}

// The export's order is the program's own: a file and a server base with a French collation (or,
// where the server has no ICU, its byte order) give the same lines.
TEST_F(ServerStore, ExportsInTheSameOrderAsAFileWhateverTheCollation) {
    std::string french = m_base + "_fr";
    try {
        server().sql("CREATE DATABASE " + french +
                     " OWNER vimora TEMPLATE template0 ENCODING 'UTF8' LOCALE 'C.UTF-8' LOCALE_PROVIDER icu "
                     "ICU_LOCALE 'fr-FR'");
        server().sql("GRANT ALL ON SCHEMA public TO vimora", french);
    } catch (const std::runtime_error&) {
        french = m_base;
    }
    const testcommon::TemporaryDirectory directory;
    std::vector<QByteArray> exports;
    for (const QString& setting : {QString::fromStdString(directory / "dossiers.sqlite"),
                                   QString::fromStdString(server().uri(french))}) {
        const std::unique_ptr<PatientStore> store = openStore(setting);
        for (const char* nom : {"Zoé", "Émile", "dupont", "Durand", "Ébert"}) {
            Patient patient = somePatient({});
            patient.nom = QString::fromUtf8(nom);
            patient = store->addPatient(patient);
            store->addVisit(someVisit(patient.id, {}));
        }
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        exportVisits(*store, out);
        exports.push_back(out.data());
    }
    EXPECT_EQ(exports[0].toStdString(), exports[1].toStdString());
    QStringList names;
    for (const QByteArray& line : exports[1].split('\n').mid(1, 5))
        names << QString::fromUtf8(line.split(';').value(1));
    EXPECT_EQ(names.join(QLatin1Char(' ')), QStringLiteral("dupont Durand Ébert Émile Zoé"));
}

TEST_F(ServerStore, VisitsFromEightWorkstationsAreAllKeptOnce) {
    constexpr int kClients = 8;
    constexpr int kVisits = 500;
    qint64 patientId = 0;
    {
        PostgresStore store(uri());
        patientId = store.addPatient(somePatient({})).id;
    }
    std::vector<pid_t> clients;
    for (int client = 0; client < kClients; ++client) {
        const pid_t pid = fork();
        if (pid == 0) {
            bool saved = true;
            try {
                PostgresStore store(uri());
                for (int i = 0; i < kVisits; ++i)
                    store.addVisit(someVisit(patientId, QStringLiteral("%1-%2").arg(client).arg(i),
                                             QDate(2021, 3, 1).addDays(i), QString::number(20 + client)));
            } catch (const StoreError&) {
                saved = false;
            }
            _exit(saved ? 0 : 1);
        }
        clients.push_back(pid);
    }
    for (const pid_t pid : clients) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    PostgresStore store(uri());
    const std::vector<Visit> visits = store.visits(patientId);
    QSet<QString> remarks;
    for (const Visit& visit : visits)
        remarks.insert(visit.remarque);
    EXPECT_EQ(visits.size(), std::size_t(kClients * kVisits));
    EXPECT_EQ(remarks.size(), kClients * kVisits);
}

// Holds the visite table against inserts until `fault` hits the server, then lets it go once the
// server is back. A prepared transaction holds the lock: it outlives the stop, so the waiting save
// can never take the lock, and commit, in the moment between the holder's end and its own.
void underLockOfVisits(const std::string& base, const std::function<void()>& fault,
                       const std::function<void()>& blocked) {
    server().sql("BEGIN; LOCK TABLE visite IN EXCLUSIVE MODE; PREPARE TRANSACTION 'verrou';", base);
    std::thread faulty([&] {
        server().waitFor("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock'", "1", base);
        fault();
    });
    blocked();
    faulty.join();
    server().start();
    server().sql("ROLLBACK PREPARED 'verrou';", base);
}

TEST_F(ServerStore, AVisitCutShortByAStoppedServerIsNotSavedAndTheNextSaveReconnects) {
    PostgresStore store(uri());
    const qint64 patientId = store.addPatient(somePatient({})).id;
    underLockOfVisits(
        m_base, [] { server().stop(); },
        [&] {
            try {
                store.addVisit(someVisit(patientId, QStringLiteral("coupée")));
                ADD_FAILURE() << "saved while the server stopped";
            } catch (const StoreError& error) {
                EXPECT_TRUE(error.message().contains(QStringLiteral("connexion au serveur"))) << error.what();
            }
        });
    EXPECT_EQ(count("visite"), "0\n");
    store.addVisit(someVisit(patientId, QStringLiteral("coupée")));
    EXPECT_EQ(count("visite"), "1\n");
}

TEST_F(ServerStore, AnImportCutShortByAKilledServerLeavesNothingAndImportsWholeAgain) {
    const QByteArray csv = "dossier;nom;prenom;sexe;naissance;date;poids;taille\n"
                           "A1;Dupont;Éloïse;F;01/03/2015;01/03/2020;20;1,10\n"
                           "A1;Dupont;Éloïse;F;01/03/2015;01/03/2021;22;1,15\n"
                           "B2;Martin;Noé;M;12/06/2012;12/06/2020;30;1,30\n";
    const auto import = [&](PatientStore& store) {
        QBuffer input;
        input.setData(csv);
        input.open(QIODevice::ReadOnly);
        return importVisits(store, input);
    };
    PostgresStore store(uri());
    underLockOfVisits(
        m_base, [] { server().kill(); }, [&] { EXPECT_THROW(import(store), StoreError); });
    EXPECT_EQ(count("patient"), "0\n");
    EXPECT_EQ(count("visite"), "0\n");
    EXPECT_EQ(import(store).visitsAdded, 3);
    EXPECT_EQ(import(store).visitsAdded, 0);
    EXPECT_EQ(count("patient"), "2\n");
    EXPECT_EQ(count("visite"), "3\n");
}

// A relay on loopback between one client and the server that fails on cue: it closes the connection
// once the server has answered COMMIT, before the client hears of it; or it stops passing anything
// on from the first INSERT, as a server that stops answering.
class Relay {
public:
    enum class Fault { LoseTheAnswerToCommit, FallSilentAtInsert };

    Relay(int serverPort, Fault fault)
        : m_listener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address = loopback(0);
        socklen_t length = sizeof address;
        if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(m_listener, 1) != 0 ||
            getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("no relay port");
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this, serverPort, fault] { relay(serverPort, fault); });
    }
    ~Relay() {
        m_ends = true;
        m_thread.join();
        close(m_listener);
    }
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    int port() const { return m_port; }

private:
    static sockaddr_in loopback(int port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        return address;
    }

    static bool holds(const char* bytes, ssize_t size, std::string_view text) {
        return std::string_view(bytes, std::size_t(size)).find(text) != std::string_view::npos;
    }

    void relay(int serverPort, Fault fault) {
        pollfd waiting{m_listener, POLLIN, 0};
        while (!m_ends && poll(&waiting, 1, 100) == 0) {
        }
        if (m_ends)
            return;
        const int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in address = loopback(serverPort);
        if (connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            // The tag of the statement and of the server's answer to it.
            constexpr std::string_view kCommit("COMMIT\0", 7);
            bool committing = false;
            bool silent = false;
            std::array<pollfd, 2> ends{pollfd{client, POLLIN, 0}, pollfd{server, POLLIN, 0}};
            std::array<char, 65536> bytes{};
            while (!m_ends) {
                if (poll(ends.data(), ends.size(), 100) <= 0)
                    continue;
                if (ends[0].revents != 0) {
                    const ssize_t size = read(client, bytes.data(), bytes.size());
                    if (size <= 0)
                        break;
                    silent =
                        silent || (fault == Fault::FallSilentAtInsert && holds(bytes.data(), size, "INSERT"));
                    committing = committing || holds(bytes.data(), size, kCommit);
                    if (!silent && write(server, bytes.data(), std::size_t(size)) != size)
                        break;
                }
                if (ends[1].revents != 0) {
                    const ssize_t size = read(server, bytes.data(), bytes.size());
                    if (size <= 0 || (fault == Fault::LoseTheAnswerToCommit && committing &&
                                      holds(bytes.data(), size, kCommit)))
                        break;
                    if (!silent && write(client, bytes.data(), std::size_t(size)) != size)
                        break;
                }
            }
        }
        close(server);
        close(client);
    }

    int m_listener;
    int m_port = 0;
    std::atomic<bool> m_ends = false;
    std::thread m_thread;
};

// The command's import through a relay that fails: the outcome is told as it is, never as "nothing
// saved" when the server saved it, within 30 s; and the import run again leaves every visit once.
TEST_F(ServerStore, AnImportWhoseServerFailsAtTheEndSaysWhatIsKnownAndRunsAgainWithoutDoubles) {
    const testcommon::TemporaryDirectory directory;
    const std::string measures = directory / "mesures.csv";
    testcommon::writeFile(measures, "dossier;nom;prenom;sexe;naissance;date;poids;taille\n"
                                    "A1;Dupont;Éloïse;F;01/03/2015;01/03/2020;20;1,10\n"
                                    "A1;Dupont;Éloïse;F;01/03/2015;01/03/2021;22;1,15\n"
                                    "B2;Martin;Noé;M;12/06/2012;12/06/2020;30;1,30\n");
    const struct {
        const char* name;
        Relay::Fault fault;
        int exitCode;
        const char* error;
        const char* visitsAfter;
    } rows[] = {
        {"lost_commit_answer", Relay::Fault::LoseTheAnswerToCommit, 3,
         "le serveur n'a pas confirmé l'enregistrement : relancez l'import, il n'ajoutera rien deux fois",
         "3\n"},
        {"silent_server", Relay::Fault::FallSilentAtInsert, 2, "ne répond plus", "0\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string base = m_base + "_" + row.name;
        server().createBase(base);
        { PostgresStore created(QString::fromStdString(server().uri(base))); }
        const Relay relay(server().port(), row.fault);
        const std::string passFile = directory / (std::string(row.name) + ".pgpass");
        std::ofstream(passFile) << "127.0.0.1:" << relay.port() << ":*:" << PostgresServer::kRole << ":"
                                << PostgresServer::kPassword << "\n";
        std::filesystem::permissions(passFile, std::filesystem::perms::owner_read);
        recordstest::CommandOptions options{.input = std::nullopt, .waitMs = 40000};
        options.environment.insert(QStringLiteral("PGPASSFILE"), QString::fromStdString(passFile));
        const std::string relayed = "postgresql://" + std::string(PostgresServer::kRole) +
                                    "@127.0.0.1:" + std::to_string(relay.port()) + "/" + base;

        const recordstest::Outcome failed = recordstest::dossiers(
            {QStringLiteral("importer"), QString::fromStdString(measures)}, relayed, options);
        EXPECT_EQ(failed.exitCode, row.exitCode) << failed.errors.toStdString();
        EXPECT_TRUE(failed.errors.contains(QString::fromUtf8(row.error))) << failed.errors.toStdString();
        EXPECT_LT(failed.milliseconds, 30000);
        EXPECT_TRUE(server().waitFor("SELECT count(*) FROM pg_stat_activity WHERE datname = '" + base + "'",
                                     "0", "postgres"));
        EXPECT_EQ(server().sql("SELECT count(*) FROM visite", base), row.visitsAfter);

        const recordstest::Outcome again = recordstest::dossiers(
            {QStringLiteral("importer"), QString::fromStdString(measures)}, server().uri(base));
        EXPECT_EQ(again.exitCode, 0) << again.errors.toStdString();
        EXPECT_EQ(server().sql("SELECT count(*) FROM visite", base), "3\n");
    }
}

TEST_F(ServerStore, TheSetupScriptGivesARoleJustTheRightsItNeeds) {
    const PostgresServer& pg = server();
    pg.sql("CREATE ROLE praticien LOGIN PASSWORD 'cabinet'");
    const std::string base = m_base + "_cabinet";
    pg.sql("CREATE DATABASE " + base);
    pg.script(VIMORA_SETUP_SQL, base, "role=praticien");
    const testcommon::TemporaryDirectory directory;
    const std::string passFile = directory / "pgpass";
    std::ofstream(passFile) << "127.0.0.1:" << pg.port() << ":*:praticien:cabinet\n"
                            << "127.0.0.1:" << pg.port() << ":*:secretariat:lecture\n";
    std::filesystem::permissions(passFile,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    setenv("PGPASSFILE", passFile.c_str(), 1);
    const QString practitioner = QString::fromStdString(pg.uri(base, "praticien"));
    {
        PostgresStore store(practitioner);
        EXPECT_FALSE(store.readOnly());
        Patient patient = store.addPatient(somePatient(QStringLiteral("C-1")));
        patient.prenom = QStringLiteral("Zoé");
        patient = store.updatePatient(patient);
        store.deleteVisit(store.addVisit(someVisit(patient.id, {})).id);
        store.addVisit(someVisit(patient.id, {}));
        EXPECT_TRUE(store.verify().sound) << store.verify().message.toStdString();
        store.deletePatient(patient.id);
    }
    // A role that may only read gets the records read-only, with why.
    pg.sql("CREATE ROLE secretariat LOGIN PASSWORD 'lecture'");
    pg.sql("REVOKE TEMPORARY ON DATABASE " + base + " FROM PUBLIC");
    pg.sql("GRANT CONNECT ON DATABASE " + base + " TO secretariat");
    pg.sql("GRANT USAGE ON SCHEMA public TO secretariat", base);
    pg.sql("GRANT SELECT ON patient, visite, vimora_version TO secretariat", base);
    {
        PostgresStore reader(QString::fromStdString(pg.uri(base, "secretariat")));
        EXPECT_TRUE(reader.readOnly());
        EXPECT_TRUE(reader.readOnlyNote().contains(QStringLiteral("lecture seule")));
        // Not a fault of the records: the check could not be made.
        try {
            reader.verify();
            ADD_FAILURE() << "checked without the TEMPORARY right";
        } catch (const StoreError& error) {
            EXPECT_EQ(error.kind(), StoreError::Kind::Rights);
            EXPECT_TRUE(error.message().contains(QStringLiteral("droit TEMPORARY")))
                << error.message().toStdString();
        }
        try {
            reader.addPatient(somePatient({}));
            ADD_FAILURE() << "a reader wrote";
        } catch (const StoreError& error) {
            EXPECT_EQ(error.kind(), StoreError::Kind::ReadOnly);
        }
    }
    // A base of the earlier schema, where the role could not rewrite a visit: the administrator's
    // first opening brings it up to date, and the role may then correct a patient.
    pg.sql("REVOKE UPDATE ON visite FROM praticien", base);
    pg.sql("DROP TABLE alerte; DROP INDEX patient_ordre; ALTER TABLE patient DROP COLUMN nom_cle, "
           "DROP COLUMN prenom_cle, DROP COLUMN recherche; DROP TABLE vimora_changement, "
           "vimora_changement_en_cours; DROP FUNCTION vimora_changement_note, vimora_changement_valide "
           "CASCADE; UPDATE vimora_version SET version = 1",
           base);
    pg.sql("ALTER DATABASE " + base + " OWNER TO vimora");
    pg.sql("ALTER TABLE patient OWNER TO vimora; ALTER TABLE visite OWNER TO vimora; "
           "ALTER TABLE vimora_version OWNER TO vimora",
           base);
    setenv("PGPASSFILE", pg.passFile().c_str(), 1);
    { const PostgresStore administrator(QString::fromStdString(pg.uri(base))); }
    setenv("PGPASSFILE", passFile.c_str(), 1);
    {
        PostgresStore store(practitioner);
        EXPECT_FALSE(store.readOnly());
        Patient patient = store.addPatient(somePatient(QStringLiteral("C-2")));
        store.addVisit(someVisit(patient.id, {}));
        patient.naissance = QDate(2016, 3, 1);
        patient = store.updatePatient(patient);
        EXPECT_EQ(store.visits(patient.id).front().age, QStringLiteral("5,00"));
    }
    // Tables to create need the administrator: the role may create none.
    pg.sql("DROP TABLE alerte, visite, patient, vimora_version", base);
    const std::string message = errorOfOpening(practitioner);
    setenv("PGPASSFILE", pg.passFile().c_str(), 1);
    EXPECT_NE(message.find("vimora-setup.sql"), std::string::npos) << message;
}

TEST_F(ServerStore, ACopyWrittenFromTheServerRestoresItWhole) {
    PostgresStore store(uri());
    const qint64 patientId = store.addPatient(somePatient(QStringLiteral("R-1"))).id;
    store.addVisit(someVisit(patientId, QStringLiteral("Vue le matin 🌅, « très » bien")));
    Visit other = someVisit(patientId, {});
    other.date = QDate(2022, 3, 1);
    store.addVisit(other);
    // Heavier a year on: an alert the copy keeps.
    store.addVisit(someVisit(patientId, {}, QDate(2023, 3, 1), QStringLiteral("40")));
    Patient withoutVisit = somePatient({});
    withoutVisit.nom = QStringLiteral("O'Brien");
    store.addPatient(withoutVisit);
    const testcommon::TemporaryDirectory directory;
    const QString copy = QString::fromStdString(directory / "copie.sqlite");
    store.backup(copy);
    ASSERT_TRUE(isRecordsCopy(copy));

    server().createBase(m_base + "_restauree");
    PostgresStore restored(QString::fromStdString(server().uri(m_base + "_restauree")));
    const ImportReport first = importCopy(restored, copy);
    EXPECT_EQ(first.patientsAdded, 2);
    EXPECT_EQ(first.visitsAdded, 3);
    EXPECT_EQ(importCopy(restored, copy).visitsAdded, 0);
    const auto everything = [](const PatientStore& records) {
        QStringList lines;
        records.forEachRecord([&](const Patient& patient, const Visit* visit) {
            if (visit == nullptr)
                return;
            lines << QStringList{patient.dossier,
                                 patient.nom,
                                 visit->date.toString(Qt::ISODate),
                                 visit->imc,
                                 visit->resultat,
                                 visit->remarque,
                                 visit->created.toString(Qt::ISODate)}
                         .join(QLatin1Char(';'));
        });
        for (const PatientSummary& summary : records.patients())
            lines << summary.patient.nom + QLatin1Char(':') + summary.alerts.join(QLatin1Char(','));
        return lines;
    };
    EXPECT_EQ(everything(restored), everything(store));
    // The copy itself lists them as the server does, with their alerts.
    EXPECT_EQ(everything(*openStore(copy, Access::ReadOnly)), everything(store));
}

TEST_F(ServerStore, VerifyFindsAConstraintDroppedBehindItsBack) {
    PostgresStore store(uri());
    EXPECT_TRUE(store.verify().sound) << store.verify().message.toStdString();
    server().sql("ALTER TABLE patient DROP CONSTRAINT patient_sexe_check", m_base);
    const CheckReport report = store.verify();
    EXPECT_FALSE(report.sound);
    EXPECT_TRUE(report.message.contains(QStringLiteral("contraintes de la table patient")))
        << report.message.toStdString();
}

// A check or an export that cannot read what it needs says why, never "sound" nor "disk full".
TEST_F(ServerStore, AReadThatFailsIsToldForWhatItIs) {
    PostgresStore store(uri());
    store.addVisit(someVisit(store.addPatient(somePatient(QStringLiteral("E-1"))).id, {}));
    const auto kindOf = [](const auto& action) {
        try {
            action();
        } catch (const StoreError& error) {
            return error.kind();
        }
        return StoreError::Kind::Failed;
    };
    const testcommon::TemporaryDirectory directory;
    const QString exported = QString::fromStdString(directory / "export.csv");
    store.patients();
    server().sql("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" + m_base +
                     "' AND pid <> pg_backend_pid()",
                 m_base);
    EXPECT_EQ(kindOf([&] { exportVisitsToFile(store, exported); }), StoreError::Kind::Connection);

    // The owner's own right to read the patients withdrawn once the base is open.
    store.patients();
    server().sql("REVOKE SELECT ON patient FROM vimora", m_base);
    EXPECT_EQ(kindOf([&] { store.verify(); }), StoreError::Kind::Rights);
}

} // namespace
