#include <distribution/brokeraddress.h>
#include <distribution/localbroker.h>
#include <distribution/mqttcarrier.h>
#include <support/installation.h>
#include <support/program.h>
#include <support/test.h>

#include <memory>

using namespace distribution;

namespace {

/// A carrier with all that it says, word by word.
struct Client
{
    explicit Client(const MqttOptions& options) : carrier(std::make_unique<MqttCarrier>(options))
    {
        carrier->onUp = [this](std::size_t) {
            ++ups;
            for (const Bytes& filter : filters)
                carrier->Subscribe(filter);
        };
        carrier->onDown = [this](DownReason reason, const QString& text) { downs.append({reason, text}); };
        carrier->onMessage = [this](const Bytes& topic, const Bytes& payload) {
            messages << QString::fromStdString(topic + '=' + payload);
        };
        carrier->onRefused = [this](const Bytes& topic, const QString&) {
            refused << QString::fromStdString(topic);
        };
    }
    void open(const Bytes& clientId = {}, const Will& will = {}) const { carrier->Open(will, clientId); }
    void publish(const Bytes& topic, const Bytes& payload, bool retained = false) const
    {
        carrier->Publish({topic, payload, Delivery::AtLeastOnce, retained, 0});
    }
    /// All that was published before has been dealt with by the broker when this comes back.
    void sync()
    {
        const Bytes topic = "sync/" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces).toStdString();
        const QString mark = QString::fromStdString(topic + "=");
        carrier->Subscribe(topic);
        publish(topic, {});
        QTRY_VERIFY(messages.contains(mark));
        messages.removeAll(mark);
    }

    std::vector<Bytes> filters;
    int ups = 0;
    QVector<QPair<DownReason, QString>> downs;
    QStringList messages;
    QStringList refused;
    std::unique_ptr<MqttCarrier> carrier; ///< the first to go
};

MqttOptions optionsFor(const LocalBroker& broker, const QByteArray& user = {},
                       const QByteArray& password = {})
{
    QString error;
    MqttOptions options;
    options.address = *BrokerAddress::FromUrl(broker.url(), error);
    options.address.user = user;
    options.address.password = password;
    return options;
}

/// Certificates made with the openssl program: two authorities, and servers' ones signed by the first.
class Certificates
{
public:
    Certificates()
    {
        authority("ca");
        authority("other");
        server("good", "subjectAltName=DNS:localhost,IP:127.0.0.1", "30");
        server("elsewhere", "subjectAltName=DNS:broker.example", "30");
        server("expired", "subjectAltName=IP:127.0.0.1", "0");
    }
    QString file(const char* name, const char* kind) const
    {
        return m_folder.filePath(QStringLiteral("%1.%2").arg(QLatin1String(name), QLatin1String(kind)));
    }
    LocalBroker::Settings settings(const char* name) const
    {
        LocalBroker::Settings settings;
        settings.certificateFile = file(name, "crt");
        settings.keyFile = file(name, "key");
        return settings;
    }

private:
    void authority(const char* name) const
    {
        run({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=" + QByteArray(name), "-keyout",
             path(name, "key"), "-out", path(name, "crt"), "-days", "30"});
    }
    void server(const char* name, const QByteArray& extension, const QByteArray& days) const
    {
        run({"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=server", "-addext", extension, "-keyout",
             path(name, "key"), "-out", path(name, "csr")});
        run({"x509", "-req", "-in", path(name, "csr"), "-CA", path("ca", "crt"), "-CAkey", path("ca", "key"),
             "-CAcreateserial", "-copy_extensions", "copyall", "-days", days, "-out", path(name, "crt")});
    }
    QByteArray path(const char* name, const char* kind) const { return QFile::encodeName(file(name, kind)); }
    static void run(const QList<QByteArray>& arguments)
    {
        QStringList texts;
        for (const QByteArray& argument : arguments)
            texts << QString::fromLocal8Bit(argument);
        Program openssl(QStringLiteral("openssl"), texts);
        QCOMPARE(openssl.result(), 0);
    }
    QTemporaryDir m_folder;
};

} // namespace

class TestMqttCarrier : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void urls_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>(
            "result"); ///< "<tls> <host> <port> <user> <password> <prefix>", or what the error shows
        QTest::newRow("least") << "mqtt://h"
                               << "0 h 1883   kolta";
        QTest::newRow("all") << "mqtts://u%40x:p%3aw@h.example:99/a/b/"
                             << "1 h.example 99 u@x p:w a/b";
        QTest::newRow("IPv6") << "mqtts://[::1]"
                              << "1 ::1 8883   kolta";
        for (const char* const wrong :
             {"http://u:secret@h", "mqtt://u:secret@", "mqtt://u:secret@h:70000", "mqtt://u:secret@h/a+b",
              "mqtt://u:secret@h/a//b", "mqtt://u:secret@h?q", "u:secret@h", "mqtt://u:sec@ret@h:x/",
              "mqtt://u:secret@h/$SYS", ""})
            QTest::newRow(wrong) << wrong << "expected";
    }
    void urls()
    {
        QFETCH(QString, url);
        QFETCH(QString, result);
        QString error;
        const auto address = BrokerAddress::FromUrl(url, error);
        if (!address) {
            QVERIFY2(error.contains(result) && !error.contains(QLatin1String("sec")), qPrintable(error));
            return;
        }
        QCOMPARE(QStringLiteral("%1 %2 %3 %4 %5 %6")
                     .arg(address->tls)
                     .arg(address->host)
                     .arg(address->port)
                     .arg(QString::fromUtf8(address->user), QString::fromUtf8(address->password),
                          QString::fromUtf8(address->prefix)),
                 result);
        QVERIFY(!address->ToText().contains(QLatin1Char('@')));
        QVERIFY(BrokerAddress::FromUrl(address->ToText(), error));
    }

    /// Order, retained messages, wills with and without a farewell, and a line that breaks and comes back;
    /// with a reader whose inbox is full all the time.
    void messagesAndLives()
    {
        QString error;
        LocalBroker broker({});
        QVERIFY2(broker.start(error), qPrintable(error));
        MqttOptions narrow = optionsFor(broker);
        narrow.maximumInboxBytes = 1000;
        Client writer(optionsFor(broker)), reader(narrow);
        reader.filters = {"t/#"};
        reader.open();
        writer.open("owner", {"t/will", "dead"});
        QTRY_VERIFY(writer.ups == 1 && reader.ups == 1);
        reader.sync();

        QStringList expected;
        for (int i = 0; i < 3000; ++i) {
            // What nobody acknowledges takes no room from the rest.
            writer.carrier->Publish({"beat", "b", Delivery::AtMostOnce, false, 0});
            writer.publish("t/log", std::to_string(i), i == 2999);
            expected << QStringLiteral("t/log=%1").arg(i);
        }
        const Bytes large(5U << 20U, 'x');
        writer.publish("t/log", large);
        QTRY_COMPARE(reader.messages.size(), 3001);
        QCOMPARE(reader.messages.takeLast().size(), int(large.size() + 6));
        QCOMPARE(reader.messages, expected);
        reader.messages.clear();
        reader.carrier->Subscribe("t/log");
        QTRY_COMPARE(reader.messages, QStringList(QStringLiteral("t/log=2999")));

        // Another program with the same identifier takes the line over; its crash publishes its will.
        Client rival(optionsFor(broker));
        rival.open("owner", {"t/will", "crash"});
        QTRY_VERIFY(rival.ups == 1 && writer.downs.size() == 1);
        writer.carrier->Close();
        rival.carrier.reset();
        QTRY_VERIFY(reader.messages.contains(QStringLiteral("t/will=crash")));

        // Who takes leave has no will, and all that was published before arrives.
        writer.open("owner", {"t/will", "dead"});
        QTRY_COMPARE(writer.ups, 2);
        reader.messages.clear();
        for (int i = 0; i < 500; ++i)
            writer.publish("t/last", std::to_string(i));
        writer.carrier->Close();
        QTRY_COMPARE(reader.messages.size(), 500);
        writer.carrier.reset();
        reader.sync();
        QVERIFY(reader.messages.size() == 500);

        // The broker dies and returns: nothing of what was said meanwhile is sent late.
        broker.kill();
        QTRY_COMPARE(reader.downs.size(), 1);
        QCOMPARE(reader.downs.first().first, DownReason::Lost);
        reader.publish("t/late", "1");
        QVERIFY2(broker.start(error), qPrintable(error));
        QTRY_COMPARE(reader.ups, 2);
        reader.messages.clear();
        reader.sync();
        QCOMPARE(reader.messages, QStringList());
    }

    /// Nothing blocks the caller, wherever the connection hangs, and every failure is told in a line. A call
    /// that waited for the network would do so for minutes, with every client again, and outlast the test's
    /// time.
    void unreachable()
    {
        QString error;
        LocalBroker broker({}), stopped({});
        QVERIFY2(broker.start(error) && stopped.start(error), qPrintable(error));
        ::kill(static_cast<pid_t>(stopped.pid()), SIGSTOP);
        const MqttOptions frozen = optionsFor(stopped);
        MqttOptions noPort = optionsFor(broker), noHost = noPort, blackHole = noPort;
        broker.kill();
        noHost.address.host = QStringLiteral("no-such-host.invalid");
        blackHole.address.host = QStringLiteral("192.0.2.1"); // reserved for examples: nobody answers
        for (const auto& [options, says] :
             {std::make_pair(noPort, "refused"), std::make_pair(noHost, "not known"),
              std::make_pair(blackHole, ""), std::make_pair(frozen, "")}) {
            Client client(options);
            client.open();
            client.publish("t", "x");
            if (*says) {
                QTRY_COMPARE(client.downs.size(), 1);
                QVERIFY2(client.downs.first().second.contains(QLatin1String(says)),
                         qPrintable(client.downs.first().second));
            }
            client.carrier.reset();
        }
        ::kill(static_cast<pid_t>(stopped.pid()), SIGCONT);
    }

    /// A line over which nothing comes any more is noticed by its keep-alive, and mended.
    void halfOpen()
    {
        QString error;
        LocalBroker broker({});
        QVERIFY2(broker.start(error), qPrintable(error));
        MqttOptions options = optionsFor(broker);
        options.keepAliveS = 5;
        Client client(options);
        client.open();
        QTRY_COMPARE(client.ups, 1);
        ::kill(static_cast<pid_t>(broker.pid()), SIGSTOP);
        QTRY_COMPARE(client.downs.size(), 1);
        ::kill(static_cast<pid_t>(broker.pid()), SIGCONT);
        QTRY_COMPARE(client.ups, 2);
    }

    void rights()
    {
        QString error;
        QFile shipped(installationFolder() + QStringLiteral("/../mosquitto/kolta.acl"));
        QVERIFY(shipped.open(QIODevice::ReadOnly));
        const QByteArray shippedLines = shipped.readAll();
        const QByteArray lines = LocalBroker::AccessList("kolta", {"S1"});
        for (const QByteArray& line : lines.split('\n'))
            QVERIFY2(shippedLines.contains(line), line.constData());
        LocalBroker::Settings settings;
        settings.users = {{"server-S1", "one"}, {"u", "two"}};
        settings.accessList = LocalBroker::AccessList("kolta", {"S1"}) +
                              "\ntopic readwrite sync/#\nuser u\ntopic readwrite sync/#\n";
        LocalBroker broker(settings);
        QVERIFY2(broker.start(error), qPrintable(error));

        Client nobody(optionsFor(broker)), wrong(optionsFor(broker, "u", "secret"));
        MqttOptions options = optionsFor(broker, "u");
        options.passwordFile = QStringLiteral("/nowhere/password");
        Client withoutFile(options);
        QTemporaryFile file;
        QVERIFY(file.open() && file.write("two\n") && file.flush());
        options.passwordFile = file.fileName();
        Client user(options), server(optionsFor(broker, "server-S1", "one"));
        for (Client* client : {&nobody, &wrong, &withoutFile, &user, &server})
            client->open();
        for (const auto& [client, says] :
             {std::make_pair(&nobody, "without user"), std::make_pair(&wrong, "the user \"u\""),
              std::make_pair(&withoutFile, "/nowhere/password")}) {
            QTRY_COMPARE(client->downs.size(), 1);
            const auto& [reason, text] = client->downs.first();
            QCOMPARE(reason, DownReason::Refused);
            QVERIFY2(text.contains(QLatin1String(says)) && !text.contains(QLatin1String("secret")),
                     qPrintable(text));
        }

        // In another's name nothing is said: no log, no claim, no emptied claim, no wish.
        QTRY_VERIFY(user.ups == 1 && server.ups == 1);
        const QStringList forged{QStringLiteral("kolta/1/b/S1/log/0"), QStringLiteral("kolta/1/b/S1/live"),
                                 QStringLiteral("kolta/1/b/S1/beat"),
                                 QStringLiteral("kolta/1/b/S1/up/other/s"),
                                 QStringLiteral("kolta/1/c/other/s")};
        server.carrier->Subscribe("kolta/1/b/S1/up/#");
        user.carrier->Subscribe("kolta/1/b/+/live");
        server.sync();
        server.publish("kolta/1/b/S1/live", "alive", true);
        for (const QString& topic : forged)
            user.publish(topic.toStdString(), topic.endsWith(QLatin1String("live")) ? "" : "x", true);
        user.publish("kolta/1/b/S1/up/u/s", "wish");
        user.sync();
        QCOMPARE(user.refused, forged);
        QTRY_COMPARE(server.messages, QStringList(QStringLiteral("kolta/1/b/S1/up/u/s=wish")));
        QCOMPARE(user.messages, QStringList(QStringLiteral("kolta/1/b/S1/live=alive")));
    }

    void tls()
    {
        const Certificates certificates;
        const auto attempt = [&](const char* server, const char* ca, bool tls = true) -> QString {
            QString error;
            LocalBroker broker(certificates.settings(server));
            if (!broker.start(error))
                return error;
            MqttOptions options = optionsFor(broker);
            options.address.tls = tls;
            options.caFile = certificates.file(ca, "crt");
            Client client(options);
            client.open();
            static_cast<void>(waitFor([&client] { return client.ups + client.downs.size() > 0; }));
            if (client.ups > 0) {
                client.sync();
                return QStringLiteral("up");
            }
            return client.downs.isEmpty() ? QStringLiteral("nothing") : client.downs.first().second;
        };
        QCOMPARE(attempt("good", "ca"), QStringLiteral("up"));
        for (const auto& [server, ca, says] :
             {std::make_tuple("good", "other", "not signed by a trusted authority"),
              std::make_tuple("elsewhere", "ca", "not for the host 127.0.0.1"),
              std::make_tuple("expired", "ca", "has expired"),
              std::make_tuple("good", "missing", "cannot use the authorities in")}) {
            const QString said = attempt(server, ca);
            QVERIFY2(said.contains(QLatin1String(says)), qPrintable(said));
        }
        QCOMPARE(attempt("good", "ca", false).section(QLatin1String(": "), 1),
                 QStringLiteral("the broker ends the connection without an answer"));
    }
};

KOLTA_TEST(TestMqttCarrier);
#include "tst_mqttcarrier.moc"
