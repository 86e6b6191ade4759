/*
 * Fills a database with a generated group of any size, drawing every value from one random
 * generator with a constant seed. A list of made-up words is built first, then the sections and
 * events are written, and then each student is followed by his parents, section visits and
 * participations. Those last rows refer to sections and events by plain numbers from 1, so the
 * sections and events must go in first, into tables that number their rows from 1. Adding,
 * removing or moving a single draw changes the values that come after it.
 */
#include "BulkData.h"

#include "Random.h"
#include "SqliteDatabase.h"
#include "SqliteStatement.h"
#include "StudentInsert.h"

#include <QString>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace newdb {

namespace {

// Serves both as the number of rows written and as the upper end of the section ids drawn for
// visits, so the two cannot drift apart. It must stay well above kVisitsPerStudent, or distinctIds
// would redraw often, and without end if it were smaller. The same holds for kEventCount and
// kParticipationsPerStudent.
constexpr int kSectionCount = 100;
constexpr int kEventCount = 1000;
// The first parent is written as the mother, and any further one with a man's name endings.
constexpr int kParentsPerStudent = 2;
constexpr int kVisitsPerStudent = 3;
constexpr int kParticipationsPerStudent = 5;

constexpr std::array<const char*, 40> kSyllables{
    "ба", "ва", "га", "да", "ка", "ла", "ма", "на", "ра", "са", "та", "ша", "бо", "во",
    "го", "до", "ко", "ло", "мо", "но", "ро", "со", "ти", "ли", "ми", "ни", "ри", "си",
    "ве", "ле", "ме", "не", "ре", "се", "ту", "ру", "лу", "зо", "жа", "чи",
};

constexpr std::array<const char*, 10> kFinalConsonants{
    "н", "в", "р", "л", "к", "т", "с", "м", "д", "г",
};

// Word lists made once, so that a row costs a few look-ups and no formatting
// of words. A stem ends in a consonant, so that it takes the endings of
// Russian names: "ов", "ова", "ович", "овна", "а".
class Words
{
public:
    // Each round adds one entry to all three lists. The syllables "ба" and "ра" with the final
    // consonant "н" give the word "бара", its capitalized form "Бара" and the stem "Баран", which
    // later becomes "Баранов" or "Баранова".
    Words(Random& random, int count)
    {
        for (int i = 0; i < count; ++i) {
            std::string word;
            const int syllables = random.between(2, 3);
            for (int s = 0; s < syllables; ++s)
                word += random.pick<const char*>(kSyllables);
            m_lower.push_back(word);
            m_capitalized.push_back(capitalized(word));
            m_stems.push_back(capitalized(word + random.pick<const char*>(kFinalConsonants)));
        }
    }

    const std::string& word(Random& random) const { return pick(m_lower, random); }
    const std::string& capitalizedWord(Random& random) const { return pick(m_capitalized, random); }
    const std::string& stem(Random& random) const { return pick(m_stems, random); }

private:
    // Goes through QString because a Cyrillic letter takes two bytes in UTF-8, so changing the
    // first byte of the std::string would not give a capital. The word must not be empty; the two
    // or three syllables see to that.
    static std::string capitalized(const std::string& word)
    {
        QString text = QString::fromStdString(word);
        text[0] = text[0].toUpper();
        return text.toStdString();
    }

    // Returns a reference into the list, which stays valid because the lists do not change after
    // the constructor. The list must not be empty.
    static const std::string& pick(const std::vector<std::string>& words, Random& random)
    {
        return words[std::size_t(random.below(int(words.size())))];
    }

    std::vector<std::string> m_lower;
    std::vector<std::string> m_capitalized;
    std::vector<std::string> m_stems;
};

std::string phone(Random& random)
{
    // The zero-padded fields keep the length constant: draws of 7, 45, 3 and 60 give "+7 907
    // 045-03-60".
    char text[32];
    std::snprintf(text, sizeof text, "+7 9%02d %03d-%02d-%02d", random.below(100),
                  random.below(1000), random.below(100), random.below(100));
    return text;
}

std::string dateTime(Random& random)
{
    // Days stop at 28 so that the date exists in every month, February included. The minutes are
    // 0, 15, 30 or 45.
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:00", random.between(2018, 2027),
                  random.between(1, 12), random.between(1, 28), random.between(8, 19),
                  random.below(4) * 15);
    return text;
}

// count different numbers from 1 to n, n being far larger than count.
template <int Count> std::array<int, Count> distinctIds(Random& random, int n)
{
    std::array<int, Count> ids{};
    for (int i = 0; i < Count; ++i) {
        bool repeated = true;
        // Draws again until the number differs from those before it; only the filled part of the
        // array, j < i, is compared. For three sections out of 100, the third draw repeats an
        // earlier one in 2 cases of 100.
        while (repeated) {
            ids[std::size_t(i)] = random.between(1, n);
            repeated = false;
            for (int j = 0; j < i; ++j)
                repeated = repeated || ids[std::size_t(j)] == ids[std::size_t(i)];
        }
    }
    return ids;
}

} // namespace

void insertBulkData(SqliteDatabase& db, int studentCount)
{
    Random random(0x5EED);
    // The words use up the first draws of the generator, so another list length would also change
    // all the rows.
    const Words words(random, 4096);

    // Prepared once and bound anew for each row, like the other statements here; this spares
    // parsing the SQL again for every one of many rows.
    SqliteStatement section(db, "INSERT INTO Sections (Title, Descpription) VALUES (?1, ?2)");
    for (int i = 0; i < kSectionCount; ++i) {
        section.bindText(1, "Секция «" + words.capitalizedWord(random) + "»");
        section.bindText(2, words.capitalizedWord(random) + " " + words.word(random) + " " +
                                words.word(random) + ", каб. " +
                                std::to_string(random.between(100, 400)));
        section.run();
    }

    SqliteStatement event(db, "INSERT INTO Event (Title, Date, Data, Result, "
                              "ID_statutes_of_the_event) VALUES (?1, ?2, ?3, ?4, ?5)");
    for (int i = 0; i < kEventCount; ++i) {
        event.bindText(1, words.capitalizedWord(random) + " " + words.word(random));
        event.bindText(2, dateTime(random));
        event.bindText(3, words.capitalizedWord(random) + " " + words.word(random));
        event.bindText(4, words.capitalizedWord(random) + " " + words.word(random));
        event.bindInteger(5, random.between(1, 5));
        event.run();
    }

    // The SQL is shared with the demo data, and its ten values are bound by position, so a change
    // of the column order there has to be followed in both places.
    SqliteStatement student(db, studentInsert());
    SqliteStatement parent(db, "INSERT INTO Parents (SurnameP, NameP, Middle_NameP, Phohe, Data, "
                               "ID_stud, ID_legal) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    SqliteStatement visit(db, "INSERT INTO Section_visits (ID_stud, ID_section) VALUES (?1, ?2)");
    SqliteStatement activity(db, "INSERT INTO Activity (ID_event, ID_stud, Personal_results) "
                                 "VALUES (?1, ?2, ?3)");

    for (int i = 0; i < studentCount; ++i) {
        const bool boy = random.chance(50);
        // Kept for the parents below, who take the same stem with their own endings, so that a
        // family shares one surname.
        const std::string& family = words.stem(random);
        student.bindText(1, family + (boy ? "ов" : "ова"));
        student.bindText(2, words.stem(random) + (boy ? "" : "а"));
        student.bindText(3, words.stem(random) + (boy ? "ович" : "овна"));
        student.bindText(4, phone(random));
        // Drawn as whole tenths, so that no floating-point rounding or locale is involved: 37
        // gives "3,7", and 50 gives "5,0".
        const int tenths = random.between(30, 50);
        student.bindText(5, std::to_string(tenths / 10) + "," + std::to_string(tenths % 10));
        student.bindText(6, "Школа № " + std::to_string(random.between(1, 150)));
        student.bindText(7, "г. " + words.stem(random) + ", ул. " + words.capitalizedWord(random) +
                                ", " + std::to_string(random.between(1, 120)) + "-" +
                                std::to_string(random.between(1, 200)));
        // Used twice: for the text here and for the second parent's code below, so that the two
        // agree.
        const bool complete = random.chance(80);
        student.bindText(8, complete ? "Полная" : "Неполная");
        student.bindText(9, boy ? "Не женат" : "Не замужем");
        student.bindText(10, "01.09." + std::to_string(random.between(2018, 2026)));
        student.run();
        // Must be read right after the student's insert, as each parent inserted below would
        // replace the last id.
        const long long id = db.lastInsertId();

        for (int p = 0; p < kParentsPerStudent; ++p) {
            const bool mother = p == 0;
            parent.bindText(1, family + (mother ? "ова" : "ов"));
            parent.bindText(2, words.stem(random) + (mother ? "а" : ""));
            parent.bindText(3, words.stem(random) + (mother ? "овна" : "ович"));
            parent.bindText(4, phone(random));
            parent.bindText(5, words.capitalizedWord(random) + " " + words.word(random));
            parent.bindInteger(6, id);
            // In an incomplete family the second adult is someone other than
            // the father: a guardian, trustee or grandparent.
            parent.bindInteger(7, mother ? 1 : complete ? 2 : random.between(3, 6));
            parent.run();
        }

        // Different ids keep a student from visiting the same section twice; the events below are
        // drawn the same way.
        for (int sectionId : distinctIds<kVisitsPerStudent>(random, kSectionCount)) {
            visit.bindInteger(1, id);
            visit.bindInteger(2, sectionId);
            visit.run();
        }

        for (int eventId : distinctIds<kParticipationsPerStudent>(random, kEventCount)) {
            activity.bindInteger(1, eventId);
            activity.bindInteger(2, id);
            activity.bindText(3, words.capitalizedWord(random));
            activity.run();
        }
    }
}

} // namespace newdb
