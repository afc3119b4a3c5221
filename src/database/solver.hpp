// The evaluation of a program inside its working database (-DBSupport): the facts are
// loaded into tables, every rule becomes SQL, the components of the program are evaluated
// in order, recursive ones to a fixpoint, the constraints are tested, and the answer is read
// back from the tables. The working tables are dropped at the end.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "database/dbmanager.hpp"
#include "database/sqlgenerator.hpp"
#include "database/type.hpp"
#include "program/interpret.hpp"
#include "rewrite/depgraph.hpp"

enum class Reasoning { Plain, Brave, Cautious };

struct SolverSettings {
    bool semiNaive = true;  // false with -Naive
    int maxInteger = -1;
    bool printFacts = true;  // the facts are part of the printed answer
    // Whether the atoms of a predicate are printed (its name, the filters of the command line).
    bool (*printed)(const std::string &predicate) = nullptr;
    Reasoning reasoning = Reasoning::Plain;
    // The query of the program, if any; a ground one is decided by the constraints the
    // driver made of it (generated constraints over its literals).
    const CONJUNCTION *query = nullptr;
    bool queryIsGround = true;
    bool instantiateOnly = false;
    bool silent = false;
};

class Solver {
  public:
    // Tables of other data sources are remapped to their copies in the working database.
    Solver(AuxiliaryDirective &directives, SolverSettings settings);

    // Evaluates rules and constraints over facts in the database and prints the answer set,
    // or nothing when a constraint is violated. Ends the process on directive and schema
    // errors, and on programs outside what the database evaluates, after the message.
    // Returns whether the query was answered here.
    bool DBGround(const DEPGRAPH<ATOM> &graph, const VATOMSET &facts, const std::vector<RULE> &rules,
                  const std::vector<CONSTRAINT> &constraints);

  private:
    // Ends the process after message, dropping the tables made so far.
    [[noreturn]] void stop(const std::string &message, int code);
    bool isForeign(const Table &table) const;
    const Table *viewOf(const std::string &predicate) const;
    bool createView(const std::string &predicate, unsigned arity, std::span<const RULE *const> rules);
    void checkSupported(const std::vector<RULE> &rules);
    void checkAggregateRecursion(const DEPGRAPH<ATOM> &graph);
    void checkTypVsProgram();
    void prepareTables(const VATOMSET &facts, const std::vector<RULE> &rules);
    void copyForeignTables(const VATOMSET &facts, const std::vector<RULE> &rules);
    void copyForeignTable(const std::string &predicate, Table &table, unsigned arity);
    void prepareTable(const std::string &predicate, unsigned arity, bool hasFacts, bool hasRules);
    void uploadEDB(const VATOMSET &facts);
    long run(const std::vector<std::string> &statements);
    void translate(StmSQL &stm);
    void evaluate(const DEPGRAPH<ATOM> &graph, unsigned component);
    struct Violations {
        bool constraints = false, query = false;
    };
    bool isQueryConstraint(const CONSTRAINT &constraint) const;
    Violations checkConstraintViolation(const std::vector<CONSTRAINT> &constraints);
    void exportData(const std::string &predicate, unsigned arity,
                    const std::vector<OutputDirective> &outputs);
    void outputDirectives(const VATOMSET &facts, const std::vector<RULE> &rules);
    void forEachDistinctRow(const std::string &table, unsigned arity,
                            const std::function<void(const std::vector<std::string> &)> &use);
    bool printResults(const VATOMSET &facts, const std::vector<RULE> &rules, Violations violations);
    void printQueryRows();
    void printAtoms(const VATOMSET &facts, const std::vector<RULE> &rules);
    void cleanDB();

    AuxiliaryDirective &ad_;
    SolverSettings settings_;
    DBManager db_;
    SqlStatementGenerator generator_;
    // Tables this run created, dropped at its end.
    std::vector<std::string> createdTables_;
    std::vector<std::string> createdViews_;
};
