#include "core/text.h"
#include "platform/failure.h"
#include "tests/harness.h"

namespace {

const std::string kF10 = keys::function_key(10);
const std::string kCtrlX = "\x18";
constexpr char kNotResponding[] = "     MODEM NOT RESPONDING     ";
// What the modem gets from the initialisation.
const std::vector<std::string> kInitialisation = {"+++", "ATZ\r", "ATM1\r"};

struct Modem {
    std::string com = "1";
    std::string baud = "1200";
    std::string pulse = "T";
    std::string area = "";
};

class Dial : public ProgramTest {
protected:
    void TearDown() override {
        // A check that never runs would pass unnoticed, so during_sleep() counts those queued and
        // those run. headless::reset() does not touch the two counters, so they add up over the
        // cases of a loop.
        EXPECT_EQ(sleep_checks_run_, sleep_checks_) << "a look during a pause never happened";
        ProgramTest::TearDown();
    }
    // Looks at the screen as the program starts its n-th pause from now.
    void during_sleep(int nth, std::function<void()> check) {
        ++sleep_checks_;
        // Counting starts where this is called: before run() the pauses of start-up count too, so
        // 2 is the pause under the initialising box; inside a check, 1 is the next pause from that
        // moment.
        headless::at_sleep(nth, [this, check] {
            ++sleep_checks_run_;
            check();
        });
    }
    int sleep_checks_ = 0, sleep_checks_run_ = 0;

    // One record with the two phone numbers, and the modem settings.
    static void book(const std::string& phone1, const std::string& phone2 = "",
                     const Modem& modem = {}) {
        // A record line is "$" and 22 slots, each followed by the separator, the last one too; the
        // phones are slots 8 and 9.
        std::string sep(1, '\x14');
        std::string slots[22];
        slots[1] = "Doe, Jane";
        slots[8] = phone1;
        slots[9] = phone2;
        slots[14] = "0";
        std::string line = "$";
        for (const auto& slot : slots)
            line += slot + sep;
        write_file("PH.DAT", data_file({}, {line + "\r\n"}));
        std::string cfg = " 0 \r\n";
        // The settings carry no names, so their order decides: eight fixed ones, then the four of
        // modem.
        for (std::string slot : {"N", "N", "10", "5", "66", "1", "1", ""})
            cfg += "#" + slot + "\r\n";
        for (const std::string& slot : {modem.com, modem.baud, modem.pulse, modem.area})
            cfg += "#" + slot + "\r\n";
        write_file("PH.CFG", cfg);
    }
    // A modem that acknowledges every command and answers the dial command
    // with `answer` after `seconds`.
    static void answering_modem(const std::string& answer = "OK\r\n", double seconds = 3) {
        headless::modem_rule({"+++", "OK\r\n", 0.2});
        headless::modem_rule({"ATZ", "OK\r\n", 0.2});
        headless::modem_rule({"ATM1", "OK\r\n", 0.1});
        // An empty answer leaves out both dial rules, for tests that want silence or add rules of
        // their own.
        if (answer.empty()) return;
        headless::modem_rule({"ATTD", answer, seconds});
        headless::modem_rule({"ATPD", answer, seconds});
    }
    static std::vector<std::string> sent() {
        std::vector<std::string> texts;
        for (const auto& w : headless::modem_received())
            texts.push_back(w.text);
        return texts;
    }
    // The first three writes are the initialisation, so after a dial index 3 is the dial command,
    // 4 the "+++" and 5 the "ATZ" of the hang-up.
    static std::vector<std::string> initialised_then(std::vector<std::string> more) {
        std::vector<std::string> all = kInitialisation;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    }
    // The virtual time of the write at `index` (negative: from the end).
    static double sent_at(int index) {
        const auto& w = headless::modem_received();
        return w.at(index < 0 ? w.size() + index : index).time;
    }
    // The `length` characters of a message box line centred on `row`.
    static std::string box_text(int row, size_t length) {
        // The box is 4 columns wider than its text, which starts two columns in from the left
        // edge: 38 characters give left 20 and text from column 22; 21 characters give 28 and 30.
        int left = (80 - static_cast<int>(length + 4)) / 2 + 1;
        return text_at(row, left + 2, static_cast<int>(length));
    }
    static uint8_t box_attr(int row, size_t length) {
        return attr(row, (80 - static_cast<int>(length + 4)) / 2 + 3);
    }
    // The high digit of the colour is the background: 0x3F is bright white on cyan, for progress,
    // 0x4F bright white on red, for warnings. The text must be passed with its padding, since its
    // length gives the position.
    static void expect_box(int row, const std::string& text, uint8_t colour) {
        EXPECT_EQ(box_text(row, text.size()), text);
        EXPECT_EQ(box_attr(row, text.size()), colour) << text;
    }
    static bool on_row(int r, const std::string& text) {
        return row(r).find(text) != std::string::npos;
    }
    static std::string phone1() {
        return trim_right(field_text(app.table.records[0].fields[kPhone1]));
    }
};

TEST_F(Dial, StartUpInitialisesTheModemWithPausesAroundTheEscape) {
    book("555-1234", "", {.baud = "2400"});
    answering_modem();
    during_sleep(2, [] { expect_box(12, "   Initializing MODEM...   ", 0x3F); });
    headless::check([] {
        EXPECT_EQ(app.modem_ready, 1);
        EXPECT_FALSE(headless::serial_open_now());
    });
    // The "+++" needs silence on both sides to be taken as the escape, so it goes out 1.1 seconds
    // after the port opens, at 3.1, and "ATZ" another 1.1 later, at 4.2. "ATM1" follows at the
    // same moment, without waiting for the answer to "ATZ", which takes 0.2 seconds.
    EXPECT_FALSE(run());
    // The splash ends at 2 seconds, when the port opens.
    EXPECT_EQ(headless::modem_received(),
              (std::vector<headless::SerialWrite>{{3.1, "+++"}, {4.2, "ATZ\r"}, {4.2, "ATM1\r"}}));
    EXPECT_EQ(headless::serial_port(), 1);
    EXPECT_EQ(headless::serial_baud(), 2400);
    EXPECT_EQ(headless::beep_count(), 0);
}

// Each number dialed with F10 and Enter, the modem answering OK after 3
// seconds.
TEST_F(Dial, NumberRules) {
    struct Case {
        std::string phone, area, pulse;
        std::string message, command, field_after;
    };
    // The prefix "1-" needs two characters of a 32-character field: 31 + 2 does not fit, 30 + 2
    // just does. The overlong number is still dialed and shown with the prefix; only the field
    // keeps the old text.
    const std::string overlong = "Desk (312) 555-1234 (home line)";  // 31 characters
    const std::string longest = "Office (312) 555-1234 ext desk";    // 30
    // Digits alone decide. Ten digits get a 1 in front, in the message and, where it fits, in the
    // field. If the area setting is the same code, the command drops both 1 and area: (312)
    // 555-1234 is sent as 5551234 from 312 but as 13125551234 from 415. The closing semicolon
    // returns the modem to command mode after dialing, which is why it answers OK.
    const Case cases[] = {
        {"555-1234", "312", "T", "  Dialing local: 555-1234  ", "ATTD5551234;\r", "555-1234"},
        {"555-1234", "", "T", "  Dialing local: 555-1234  ", "ATTD5551234;\r", "555-1234"},
        {"(312) 555-1234", "312", "T", "  Dialing local: 1-(312) 555-1234  ", "ATTD5551234;\r",
         "1-(312) 555-1234"},
        {"(312) 555-1234", "415", "T", "  Dialing Long Distance: 1-(312) 555-1234  ",
         "ATTD13125551234;\r", "1-(312) 555-1234"},
        {"911", "312", "T", "  Dialing local: 911  ", "ATTD911;\r", "911"},
        {"555-1234", "312", "P", "  Dialing local: 555-1234  ", "ATPD5551234;\r", "555-1234"},
        {"  1-800-555-1234", "", "T", "  Dialing Long Distance: 1-800-555-1234  ",
         "ATTD18005551234;\r", "  1-800-555-1234"},
        {"1 (415) 555-9876", " 415 ", "T", "  Dialing local: 1 (415) 555-9876  ", "ATTD5559876;\r",
         "1 (415) 555-9876"},
        {longest, "", "T", "  Dialing Long Distance: 1-" + longest + "  ", "ATTD13125551234;\r",
         "1-" + longest},
        {overlong, "", "T", "  Dialing Long Distance: 1-" + overlong + "  ", "ATTD13125551234;\r",
         overlong},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phone + " / area '" + c.area + "' / " + c.pulse);
        // Fixture set-up runs once per test, not per case, so what the case before left behind
        // must be cleared here.
        headless::reset(kTestStart, kTestFreeMemory);
        book(c.phone, "", {.pulse = c.pulse, .area = c.area});
        answering_modem();
        headless::key(kF10);
        headless::key(keys::kEnter);
        headless::check([&] {
            expect_box(12, c.message, 0x3F);
            EXPECT_TRUE(on_row(14, "ESC cancel"));
            EXPECT_EQ(sent().back(), c.command);
        });
        // Longer than the 3 seconds to the answer plus the 2.2 of the hang-up, so that Ctrl-X
        // meets the card and not the dialing.
        headless::pause(6);
        headless::key(kCtrlX);
        // run() is true when Ctrl-X ended the program; tests that stop without it expect false.
        // The exit sends the second "ATZ" in the list below, which those other tests do not have.
        EXPECT_TRUE(run());
        EXPECT_EQ(sent(), initialised_then({c.command, "+++", "ATZ\r", "ATZ\r"}));
        double dialed = sent_at(3);
        EXPECT_DOUBLE_EQ(sent_at(4), dialed + 3 + 1.1);  // silence before "+++"
        EXPECT_DOUBLE_EQ(sent_at(5), dialed + 3 + 2.2);  // and after it
        EXPECT_NE(read_file("PH.DAT").find("\x14" + c.field_after + "\x14"), std::string::npos);
    }
}

TEST_F(Dial, ACompletedNumberIsWrittenBackOnceAndMarksTheDataChanged) {
    book("(312) 555-1234", "", {.area = "415"});
    answering_modem();
    headless::key(kF10);
    headless::key(keys::kEnter);
    headless::pause(6);
    headless::check([] {
        EXPECT_EQ(phone1(), "1-(312) 555-1234");
        EXPECT_EQ(app.table.data_changed, 1);
        // Cleared so that the second dial shows whether it writes again: the number now begins
        // with 1-, and no prefix is due.
        app.table.data_changed = 0;
    });
    headless::key(kF10);
    headless::key(keys::kEnter);
    headless::check([] { expect_box(12, "  Dialing Long Distance: 1-(312) 555-1234  ", 0x3F); });
    headless::pause(6);
    EXPECT_FALSE(run());
    EXPECT_EQ(phone1(), "1-(312) 555-1234");
    EXPECT_EQ(app.table.data_changed, 0);
    EXPECT_EQ(sent(), initialised_then({"ATTD13125551234;\r", "+++", "ATZ\r", "ATTD13125551234;\r",
                                        "+++", "ATZ\r"}));
}

TEST_F(Dial, ANumberTooLongForItsPrefixIsLeftAsTyped) {
    book("Desk (312) 555-1234 (home line)");
    answering_modem();
    headless::key(kF10);
    headless::key(keys::kEnter);
    headless::pause(6);
    EXPECT_FALSE(run());
    EXPECT_EQ(phone1(), "Desk (312) 555-1234 (home line)");
    EXPECT_EQ(app.table.data_changed, 0);
}

TEST_F(Dial, NumbersThatCannotBeDialedAreReportedAndNothingIsSent) {
    // By digits: 9; 11 that do not start with 1; none; 8. The numbers that NumberRules dials have
    // 3, 7, 10, or 11 starting with 1.
    for (const std::string phone : {"21-555-1234", "2-312-555-1234", "", "555-12345"}) {
        SCOPED_TRACE(phone);
        headless::reset(kTestStart, kTestFreeMemory);
        book(phone);
        answering_modem();
        headless::key(kF10);
        headless::key(keys::kEnter);
        headless::check([] {
            expect_box(12, "INVALID PHONE NUMBER!", 0x4F);
            EXPECT_TRUE(on_row(14, "PRESS ANY KEY"));
            EXPECT_EQ(headless::beep_count(), 1);
        });
        headless::type("q");
        headless::check([] { EXPECT_EQ(text_at(5, 5, 15), "    Name: Doe, "); });
        EXPECT_FALSE(run());
        EXPECT_EQ(sent(), kInitialisation);
        EXPECT_EQ(phone1(), phone);
        EXPECT_EQ(app.table.data_changed, 0);
    }
}

TEST_F(Dial, TabMovesThePointerBetweenThePhones) {
    book("555-1111", "555-2222");
    answering_modem();
    headless::key(kF10);
    headless::check([] {
        EXPECT_EQ(box_text(10, 38), "           Lift PHONE FIRST           ");
        EXPECT_EQ(box_text(14, 38), "             Press  ENTER             ");
        EXPECT_TRUE(on_row(16, "TAB other number   ESC cancel"));
        EXPECT_EQ(attr(10, 22), 0x3F);
        EXPECT_EQ(row(25), std::string(80, ' '));
        // 0x10 is the right-pointing triangle of code page 437; it stands in column 4, on row 8
        // for Phone 1 or row 9 for Phone 2.
        EXPECT_EQ(ch(8, 4), 0x10);
        EXPECT_EQ(attr(8, 4), 0x7F);
        EXPECT_EQ(ch(9, 4), ' ');
    });
    headless::key(keys::kTab);
    headless::check([] {
        EXPECT_EQ(ch(8, 4), ' ');
        EXPECT_EQ(ch(9, 4), 0x10);
        EXPECT_EQ(attr(9, 4), 0x7F);
    });
    // Any other key shows the box anew, still on the number chosen.
    headless::type("q");
    headless::check([] {
        EXPECT_EQ(box_text(10, 38), "           Lift PHONE FIRST           ");
        EXPECT_EQ(ch(9, 4), 0x10);
    });
    headless::key(keys::kEnter);
    headless::check([] { expect_box(12, "  Dialing local: 555-2222  ", 0x3F); });
    headless::pause(6);
    // The next dial offers Phone 1 again.
    headless::key(kF10);
    headless::check([] {
        EXPECT_EQ(ch(8, 4), 0x10);
        EXPECT_EQ(ch(9, 4), ' ');
    });
    headless::key(keys::kEsc);
    headless::check([] { EXPECT_EQ(text_at(5, 5, 15), "    Name: Doe, "); });
    EXPECT_FALSE(run());
    EXPECT_EQ(sent(), initialised_then({"ATTD5552222;\r", "+++", "ATZ\r"}));
}

TEST_F(Dial, EscWhileDialingHangsUpAfterThePauses) {
    book("555-1234");
    answering_modem("");
    headless::key(kF10);
    headless::key(keys::kEnter);
    headless::pause(1);
    headless::type("5");  // read and ignored
    headless::pause(1);
    headless::key(keys::kEsc);
    headless::check([] {
        EXPECT_EQ(text_at(5, 5, 15), "    Name: Doe, ");
        EXPECT_FALSE(headless::serial_open_now());
        EXPECT_EQ(app.modem_ready, 1);
    });
    EXPECT_FALSE(run());
    EXPECT_EQ(sent(), initialised_then({"ATTD5551234;\r", "+++", "ATZ\r"}));
    EXPECT_DOUBLE_EQ(sent_at(4), sent_at(3) + 2 + 1.1);
    EXPECT_DOUBLE_EQ(sent_at(5), sent_at(3) + 2 + 2.2);
    EXPECT_EQ(headless::beep_count(), 0);
}

TEST_F(Dial, BusyAndNoDialToneAreShownWhileTheModemHangsUp) {
    const std::pair<std::string, std::string> cases[] = {
        {"BUSY\r\n", "   LINE BUSY   "},
        {"\r\nNO DIALTONE\r\n", "   NO DIALTONE!   "},
    };
    for (const auto& [answer, warning] : cases) {
        SCOPED_TRACE(warning);
        headless::reset(kTestStart, kTestFreeMemory);
        book("555-1234");
        answering_modem(answer, 2);
        headless::key(kF10);
        headless::key(keys::kEnter);
        headless::check([&] {
            // Queued from inside a check so that it counts from the dial: the first pause after it
            // is the silence before "+++", and the warning must be up by then.
            during_sleep(1, [&] {
                expect_box(12, warning, 0x4F);
                EXPECT_EQ(headless::beep_count(), 1);
            });
        });
        headless::pause(8);
        headless::check([] {
            EXPECT_EQ(text_at(5, 5, 15), "    Name: Doe, ");
            EXPECT_EQ(app.modem_ready, 1);
        });
        EXPECT_FALSE(run());
        EXPECT_EQ(sent(), initialised_then({"ATTD5551234;\r", "+++", "ATZ\r"}));
        // The warning takes no time of its own: it stays up during the 1.1 seconds that the
        // hang-up needs anyway.
        EXPECT_DOUBLE_EQ(sent_at(4), sent_at(3) + 2 + 1.1);
        EXPECT_EQ(headless::beep_count(), 1);
    }
}

// A modem that floods the line: its answer is still heard, inside a flood
// or cut in two by one, and the response text stays small.
TEST_F(Dial, AFloodingModemIsHeardAndKeptSmall) {
    const std::string flood(1 << 20, 'x');
    struct Case {
        const char* what;
        std::vector<headless::ModemRule> dial_answers;
        std::string warning;  // empty: dialed
        double answered_after;
    };
    // The second case ends one answer with O and begins the next with K, so the end of the text
    // must survive any trimming, and the match comes only at 1.5 seconds. OKAY counts as OK, since
    // the answer is looked for inside other text too.
    const Case cases[] = {
        {"BUSY inside a flood", {{"ATTD", flood + "BUSY\r\n" + flood, 2}}, "   LINE BUSY   ", 2},
        {"OK cut in two", {{"ATTD", flood + "O", 1}, {"ATTD", "K\r\n" + flood, 1.5}}, "", 1.5},
        {"OK inside other text of a flood", {{"ATTD", flood + "OKAY? " + flood, 1}}, "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        headless::reset(kTestStart, kTestFreeMemory);
        book("555-1234");
        answering_modem("");
        for (const auto& rule : c.dial_answers)
            headless::modem_rule(rule);
        headless::key(kF10);
        headless::key(keys::kEnter);
        if (!c.warning.empty()) {
            headless::check([&] { during_sleep(1, [&] { expect_box(12, c.warning, 0x4F); }); });
        }
        headless::pause(8);
        EXPECT_FALSE(run());
        EXPECT_EQ(sent(), initialised_then({"ATTD5551234;\r", "+++", "ATZ\r"}));
        EXPECT_DOUBLE_EQ(sent_at(4), sent_at(3) + c.answered_after + 1.1);
        EXPECT_LE(app.modem_response.size(), 4096u);
    }
}

TEST_F(Dial, SilenceForTenSecondsResetsAndTheNextDialInitialisesAgain) {
    book("555-1234");
    answering_modem("");  // acknowledges the initialisation, never the dial
    headless::key(kF10);
    headless::key(keys::kEnter);
    headless::check([this] {
        double dialed = headless::now();
        // dialed is copied into the inner check, which runs after the outer one has returned; a
        // reference would dangle.
        during_sleep(1, [dialed] {
            EXPECT_DOUBLE_EQ(headless::now(), dialed + 10);
            expect_box(12, kNotResponding, 0x4F);
            EXPECT_EQ(app.modem_ready, 0);
        });
    });
    // Has to outlast 10 seconds of silence, 2 of warning and 2.2 of hang-up, 14.2 in all.
    headless::pause(20);
    headless::check([] {
        EXPECT_EQ(text_at(5, 5, 15), "    Name: Doe, ");
        EXPECT_FALSE(headless::serial_open_now());
    });
    // modem_ready is 0 after the timeout, so F10 initialises the modem before it shows the box;
    // that is the second "+++", "ATZ" and the "ATM1" in the list below.
    headless::key(kF10);
    headless::check([] {
        EXPECT_EQ(app.modem_ready, 1);
        EXPECT_EQ(box_text(10, 38), "           Lift PHONE FIRST           ");
    });
    headless::key(keys::kEsc);
    EXPECT_FALSE(run());
    EXPECT_EQ(sent(),
              initialised_then({"ATTD5551234;\r", "+++", "ATZ\r", "+++", "ATZ\r", "ATM1\r"}));
    EXPECT_DOUBLE_EQ(sent_at(4), sent_at(3) + 10 + 2 + 1.1);
    EXPECT_DOUBLE_EQ(sent_at(5), sent_at(3) + 10 + 2 + 2.2);
    EXPECT_EQ(headless::beep_count(), 1);
}

TEST_F(Dial, WithoutAComPortNothingIsSent) {
    book("555-1234", "", {.com = ""});
    answering_modem();
    headless::key(kF10);
    headless::check([] {
        expect_box(12, "COM PORT NOT specified in SETUP", 0x4F);
        EXPECT_TRUE(on_row(14, "PRESS ANY KEY"));
        EXPECT_EQ(headless::beep_count(), 1);
    });
    headless::key(keys::kEnter);
    headless::check([] { EXPECT_EQ(text_at(5, 5, 15), "    Name: Doe, "); });
    headless::key(kCtrlX);
    EXPECT_TRUE(run());
    EXPECT_TRUE(headless::modem_received().empty());
    EXPECT_EQ(headless::serial_port(), 0);  // never opened
}

TEST_F(Dial, APortThatCannotBeOpenedAtStartUpIsReportedForTwoSeconds) {
    book("555-1234");
    // With no count given, both attempts fail: the one at start-up and the one after F10.
    headless::modem_fails_to_open(platform::kFailureDeviceTimeout);
    during_sleep(2, [] {
        expect_box(12, kNotResponding, 0x4F);
        EXPECT_FALSE(on_row(14, "PRESS ANY KEY"));
    });
    headless::check([] {
        // 2 seconds of splash and 2 of warning; F10 adds 2 more for the second failure, which
        // gives 6 below. No key is asked for.
        EXPECT_DOUBLE_EQ(headless::now(), 4);
        EXPECT_EQ(app.modem_ready, 0);
        EXPECT_EQ(headless::beep_count(), 1);
        EXPECT_EQ(text_at(5, 5, 15), "    Name: Doe, ");
    });
    // Dial tries again and gives up the same way, without the Lift PHONE box.
    headless::key(kF10);
    headless::check([] {
        EXPECT_DOUBLE_EQ(headless::now(), 6);
        EXPECT_EQ(headless::beep_count(), 2);
        EXPECT_FALSE(on_row(10, "Lift PHONE FIRST"));
    });
    headless::key(kCtrlX);
    EXPECT_TRUE(run());
    EXPECT_TRUE(headless::modem_received().empty());
    EXPECT_TRUE(exists("PH.CFG"));
}

TEST_F(Dial, APortThatCannotBeOpenedWhenDialingIsReportedUntilAKey) {
    book("555-1234");
    answering_modem();
    // The 2 picks the second opening: the first is the start-up's and succeeds, the second is the
    // dial's.
    headless::modem_fails_to_open(platform::kFailureDeviceTimeout, 2);
    headless::key(kF10);
    headless::key(keys::kEnter);
    headless::check([] {
        expect_box(12, kNotResponding, 0x4F);
        EXPECT_TRUE(on_row(14, "PRESS ANY KEY"));
    });
    headless::type("q");
    headless::check([] {
        EXPECT_EQ(text_at(5, 5, 15), "    Name: Doe, ");
        EXPECT_FALSE(headless::serial_open_now());
    });
    EXPECT_FALSE(run());
    EXPECT_EQ(sent(), kInitialisation);
}

TEST_F(Dial, AFailedWriteWhenDialingResetsTheModemThroughThePortStillOpen) {
    book("555-1234");
    answering_modem();
    headless::modem_fails_at_write(platform::kFailureIoError, 4);  // the dial command
    headless::key(kF10);
    headless::key(keys::kEnter);
    headless::check([] {
        expect_box(12, kNotResponding, 0x4F);
        EXPECT_TRUE(on_row(14, "PRESS ANY KEY"));
        // The port opened before the write failed, so it stays open under the box, and the key
        // sends "ATZ" through it, without "+++". The failed dial command is not in the record.
        EXPECT_TRUE(headless::serial_open_now());
    });
    headless::type("q");
    headless::check([] {
        EXPECT_EQ(text_at(5, 5, 15), "    Name: Doe, ");
        EXPECT_FALSE(headless::serial_open_now());
    });
    EXPECT_FALSE(run());
    EXPECT_EQ(sent(), initialised_then({"ATZ\r"}));
}

TEST_F(Dial, ExitResetsTheModemOnTheComPortSet) {
    for (int port : {1, 2}) {
        SCOPED_TRACE(port);
        headless::reset(kTestStart, kTestFreeMemory);
        book("555-1234", "", {.com = std::to_string(port), .baud = "9600"});
        answering_modem();
        headless::key(kCtrlX);
        EXPECT_TRUE(run());
        // The exit opens the port again and sends "ATZ" alone, without the escape.
        EXPECT_EQ(sent(), initialised_then({"ATZ\r"}));
        EXPECT_EQ(headless::serial_port(), port);
        EXPECT_EQ(headless::serial_baud(), 9600);
        EXPECT_FALSE(headless::serial_open_now());
    }
}

TEST_F(Dial, AModemThatFailsAtExitDoesNotStopTheExit) {
    book("555-1234");
    answering_modem();
    // The second opening is the exit's here, because nothing was dialed.
    headless::modem_fails_to_open(platform::kFailureDeviceTimeout, 2);
    headless::key(kCtrlX);
    EXPECT_TRUE(run());
    EXPECT_EQ(sent(), kInitialisation);
    EXPECT_TRUE(exists("PH.CFG"));
    EXPECT_EQ(row(1), std::string(80, ' '));
}

// A port set to "tel:COMMAND" hands the number to the phone application's
// command as a tel: URI: no modem is set up, sent anything or reset.
class DialByCommand : public Dial {
protected:
    void SetUp() override {
        Dial::SetUp();
        platform::set_serial_device(1, "tel:xdg-open");
    }
    void TearDown() override {
        platform::set_serial_device(1, "/dev/ttyS0");
        Dial::TearDown();
    }
};

TEST_F(DialByCommand, TheNumberGoesToTheCommandAsATelUri) {
    struct Case {
        std::string phone, area;
        std::string message, uri, field_after;
    };
    const Case cases[] = {
        {"555-1234", "312", "  Dialing local: 555-1234  ", "tel:5551234", "555-1234"},
        {"(312) 555-1234", "312", "  Dialing local: 1-(312) 555-1234  ", "tel:5551234",
         "1-(312) 555-1234"},
        {"(312) 555-1234", "415", "  Dialing Long Distance: 1-(312) 555-1234  ", "tel:13125551234",
         "1-(312) 555-1234"},
        // A global number keeps its "+" and every digit, the local area code
        // notwithstanding; one longer than the modem's eleven digits too.
        {"+1 312 555 1234", "312", "  Dialing Long Distance: +1 312 555 1234  ", "tel:+13125551234",
         "+1 312 555 1234"},
        {"+44 20 7946 0958", "", "  Dialing Long Distance: +44 20 7946 0958  ", "tel:+442079460958",
         "+44 20 7946 0958"},
        // An extension, as the import writes one, is no part of the number.
        {"555-1234 x12", "", "  Dialing local: 555-1234 x12  ", "tel:5551234;ext=12",
         "555-1234 x12"},
        {"(312) 555-1234 ext. 7", "415", "  Dialing Long Distance: 1-(312) 555-1234 ext. 7  ",
         "tel:13125551234;ext=7", "1-(312) 555-1234 ext. 7"},
        {"+49 30 1234567x89", "", "  Dialing Long Distance: +49 30 1234567x89  ",
         "tel:+49301234567;ext=89", "+49 30 1234567x89"},
        {"911", "", "  Dialing local: 911  ", "tel:911", "911"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phone + " / area '" + c.area + "'");
        headless::reset(kTestStart, kTestFreeMemory);
        platform::set_serial_device(1, "tel:xdg-open");
        book(c.phone, "", {.area = c.area});
        headless::dial_handler({.status = 0, .after_seconds = 0.5});
        headless::key(kF10);
        headless::check([] { EXPECT_TRUE(on_row(10, "Lift PHONE FIRST")); });
        headless::key(keys::kEnter);
        headless::pause(1);
        headless::check([&] { EXPECT_FALSE(on_row(12, "Dialing")); });
        headless::key(kCtrlX);
        EXPECT_TRUE(run());
        EXPECT_EQ(headless::dialed_uris(), std::vector<std::string>{c.uri});
        EXPECT_FALSE(headless::dial_command_ended_by_program());
        EXPECT_TRUE(headless::modem_received().empty());
        EXPECT_EQ(platform::dial_failure_report(), "");
        EXPECT_NE(read_file("PH.DAT").find("\x14" + c.field_after + "\x14"), std::string::npos);
    }
}

TEST_F(DialByCommand, TheDialingBoxStaysWhileTheCommandRuns) {
    book("555-1234");
    headless::dial_handler({.status = 0, .after_seconds = 3});
    headless::key(kF10);
    headless::key(keys::kEnter);
    headless::pause(1);
    headless::check([] {
        expect_box(12, "  Dialing local: 555-1234  ", 0x3F);
        EXPECT_TRUE(on_row(14, "ESC cancel"));
    });
    EXPECT_FALSE(run());
}

TEST_F(DialByCommand, AFailedCommandIsAFailedDialToldAfterExit) {
    struct Case {
        const char* what;
        headless::DialHandler handler;
        std::string report;
    };
    const Case cases[] = {
        {"not there",
         {.cannot_start = true},
         "telbinder: COM1 (tel:xdg-open) did not dial: cannot run it\n"},
        {"status 4",
         {.status = 4, .after_seconds = 1, .said = "no handler for tel\n\x1b[2J"},
         "telbinder: COM1 (tel:xdg-open) did not dial: it ended with status 4\n"
         "  no handler for tel\n"
         "  ?[2J\n"},
        {"hangs",
         {.hangs = true},
         "telbinder: COM1 (tel:xdg-open) did not dial: it had not ended after its time limit, "
         "so it was ended\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        headless::reset(kTestStart, kTestFreeMemory);
        platform::set_serial_device(1, "tel:xdg-open");
        book("555-1234");
        headless::dial_handler(c.handler);
        headless::key(kF10);
        headless::key(keys::kEnter);
        headless::pause(20);
        headless::check([&] {
            EXPECT_DOUBLE_EQ(headless::now(), 22);
            expect_box(12, kNotResponding, 0x4F);
            EXPECT_TRUE(on_row(14, "PRESS ANY KEY"));
        });
        headless::type("q");
        headless::check([] { EXPECT_EQ(text_at(5, 5, 15), "    Name: Doe, "); });
        EXPECT_FALSE(run());
        EXPECT_EQ(platform::dial_failure_report(), c.report);
        EXPECT_EQ(headless::dial_command_ended_by_program(), c.handler.hangs);
        EXPECT_TRUE(headless::modem_received().empty());
    }
}

TEST_F(DialByCommand, EscEndsTheCommandWithoutAFailure) {
    book("555-1234");
    headless::dial_handler({.hangs = true});
    headless::key(kF10);
    headless::key(keys::kEnter);
    headless::pause(1);
    headless::key(keys::kEsc);
    headless::check([] {
        EXPECT_DOUBLE_EQ(headless::now(), 3);
        EXPECT_EQ(text_at(5, 5, 15), "    Name: Doe, ");
        EXPECT_EQ(headless::beep_count(), 0);
    });
    EXPECT_FALSE(run());
    EXPECT_TRUE(headless::dial_command_ended_by_program());
    EXPECT_EQ(platform::dial_failure_report(), "");
}

TEST_F(DialByCommand, WithoutAComPortInTheSetupNothingIsDialed) {
    book("555-1234", "", {.com = "0"});
    headless::key(kF10);
    headless::check([] { EXPECT_TRUE(on_row(12, "COM PORT NOT specified in SETUP")); });
    EXPECT_FALSE(run());
    EXPECT_TRUE(headless::dialed_uris().empty());
}

}  // namespace
