/*
 * Checks parseCliOptions against two tables of argument lists. The first table gives the action,
 * flags and values each list should yield. The second gives lists that must be refused with a
 * UsageError whose message contains the offending argument. The cases fix the precedence rules:
 * help or version wins over every other argument, "--" ends option parsing so later text is the
 * folder even when it starts with a dash, and only one folder may be given.
 */
#include <gtest/gtest.h>

#include "cli/CliOptions.h"

using talvo::cli::CliOptions;
using talvo::cli::parseCliOptions;
using talvo::cli::UsageError;
using Action = CliOptions::Action;
using Args = std::vector<std::string>;

// Values are taken either from the next argument or after "=", and are kept whole, spaces included
// ("a b.txt"). --from is accepted before or after --restore. Once Help or Version is chosen, every
// other field keeps its default, even if --yes came first.
TEST(CliOptions, WhatEachArgumentAsksFor) {
    struct Case {
        Args args;
        Action action;
        bool yes, dryRun;
        std::string sqlLog, from, folder;
    } cases[] = {
        {{}, Action::Update, false, false, "", "", ""},
        {{"-y", "工资"}, Action::Update, true, false, "", "", "工资"},
        {{"--dry-run", "--sql-log", "log.txt", "/mnt/u"},
         Action::Update,
         false,
         true,
         "log.txt",
         "",
         "/mnt/u"},
        {{"--sql-log=a b.txt", "--yes"}, Action::Update, true, false, "a b.txt", "", ""},
        {{"--restore"}, Action::Restore, false, false, "", "", ""},
        {{"--restore", "--from", "zod.mdb.bak-20240101-000000", "--yes", "u"},
         Action::Restore,
         true,
         false,
         "",
         "zod.mdb.bak-20240101-000000",
         "u"},
        {{"--from=b", "--restore"}, Action::Restore, false, false, "", "b", ""},
        {{"--", "-工资"}, Action::Update, false, false, "", "", "-工资"},
        {{"--yes", "--help"}, Action::Help, false, false, "", "", ""},
        {{"-h", "--bogus"}, Action::Help, false, false, "", "", ""},
        {{"-V"}, Action::Version, false, false, "", "", ""},
        {{"--version", "x", "y"}, Action::Version, false, false, "", "", ""},
        {{"--", "--help"}, Action::Update, false, false, "", "", "--help"},
    };
    // shown joins the arguments, each followed by a space, so that a failed expectation names the
    // list that broke it.
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& a : c.args)
            shown += a + " ";
        CliOptions o = parseCliOptions(c.args);
        EXPECT_EQ(o.action, c.action) << shown;
        EXPECT_EQ(o.yes, c.yes) << shown;
        EXPECT_EQ(o.dryRun, c.dryRun) << shown;
        EXPECT_EQ(o.sqlLog, c.sqlLog) << shown;
        EXPECT_EQ(o.from, c.from) << shown;
        EXPECT_EQ(o.folder, c.folder) << shown;
    }
}

// The refused lists are an unknown option, a value on a flag that takes none (--yes=no), and a
// second folder (the message names "b", not "a"). Others give a value missing either at the end or
// after "=". The rest pair options with the wrong mode: --from without --restore, and --dry-run or
// --sql-log with it.
TEST(CliOptions, WhatIsWrongIsNamed) {
    struct Case {
        Args args;
        std::string named;
    } cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"-x", "工资"}, "-x"},
        {{"--yes=no"}, "--yes=no"},
        {{"a", "b"}, "b"},
        {{"--sql-log"}, "--sql-log"},
        {{"--sql-log="}, "--sql-log"},
        {{"--restore", "--from"}, "--from"},
        {{"--from", "b"}, "--from"},
        {{"--restore", "--dry-run"}, "--dry-run"},
        {{"--restore", "--sql-log", "f"}, "--sql-log"},
    };
    for (const auto& c : cases) {
        try {
            parseCliOptions(c.args);
            // Reached only when parseCliOptions returned, so the list was accepted.
            ADD_FAILURE() << "accepted " << c.named;
        } catch (const UsageError& error) {
            // Only a substring is checked, so the wording around the named argument may change
            // freely.
            EXPECT_NE(std::string(error.what()).find(c.named), std::string::npos) << error.what();
        }
    }
}
