#include "parser/xterms.hpp"

#include <algorithm>
#include <sstream>
#include <string>

#include "parser/construct.hpp"
#include "parser/parser.hpp"
#include "parser/safety.hpp"
#include "program/aggregate.hpp"

bool ExternalBuiltinsUsed = false;

namespace {

bool isPlaceholder(const TERM &term) {
    return term.getType() == TERM::LIST || term.getType() == TERM::FUNCTION;
}

TERM asVariable(const TERM &term) {
    return isPlaceholder(term) ? TERM::of(TERM::VARIABLE, term.getIndex()) : term;
}

const XTERM_ENTRY &entryOf(unsigned placeholder) { return XTermTable.at(placeholder); }

// Adds the placeholder and those nested in it, each once.
void collect(const TERM &term, std::vector<unsigned> &placeholders) {
    if (!isPlaceholder(term) || std::ranges::find(placeholders, term.getIndex()) != placeholders.end())
        return;
    placeholders.push_back(term.getIndex());
    for (const TERM &argument : entryOf(term.getIndex()).arguments) collect(argument, placeholders);
}

bool isOrdinary(const ATOM &atom) {
    return !atom.isAggregate() && atom.getType() <= PREDICATE_NAMES::TYPE_IDB;
}

void addExternal(CONJUNCTION &body, const char *name, std::vector<TERM> arguments) {
    for (TERM &argument : arguments) argument = asVariable(argument);
    body.add(LITERAL(ATOM(name, &arguments, PREDICATE_NAMES::TYPE_XTERM_BUILTIN)));
}

// Reads the parts of a term that an atom of the body binds.
void decompose(CONJUNCTION &body, const XTERM_ENTRY &entry, const TERM &term) {
    const std::vector<TERM> &parts = entry.arguments;
    if (entry.name == "LISTHT") {
        addExternal(body, "#kespdbHead", {term, parts[0]});
        addExternal(body, "#kespdbTail", {term, parts[1]});
        return;
    }
    bool list = entry.name == "List";
    if (!list) addExternal(body, "#kespdbGetFunctionName", {term, TERM(entry.name)});
    addExternal(body, list ? "#kespdbLength" : "#kespdbLengthFun",
                {term, TERM(static_cast<int>(parts.size()), 0)});
    for (size_t i = 0; i < parts.size(); ++i)
        addExternal(body, list ? "#kespdbMemberNth" : "#kespdbMemberNthFun",
                    {term, TERM(static_cast<int>(i + 1), 0), parts[i]});
}

// Builds a term from its parts.
void compose(CONJUNCTION &body, const XTERM_ENTRY &entry, const TERM &term) {
    std::vector<TERM> arguments;
    const char *name = "#kespdbCat";
    if (entry.external) {
        name = entry.name.c_str();
        ExternalBuiltinsUsed = true;
    } else if (entry.name == "LISTHT") {
        name = "#packHTok";
    } else if (entry.name == "List") {
        name = "#kespdbPack";
    } else {
        arguments.push_back(TERM(entry.name));
    }
    arguments.insert(arguments.end(), entry.arguments.begin(), entry.arguments.end());
    arguments.push_back(term);
    addExternal(body, name, std::move(arguments));
}

// Spells out the placeholders of the head and of one conjunction in that conjunction: a
// term that a positive ordinary atom of the conjunction binds is taken apart (and so are
// the terms nested in it), every other one is built; an external function is always
// computed. Aggregate sets are conjunctions of their own.
void spellOut(const DISJUNCTION *head, CONJUNCTION &body) {
    std::vector<unsigned> occurring, bound;
    if (head)
        for (const ATOM &atom : *head)
            for (const TERM &term : atom.getParams()) collect(term, occurring);
    for (LITERAL &literal : body) {
        ATOM &atom = literal.getAtom();
        if (atom.isAggregate()) {
            spellOut(nullptr, atom.getAggregate().getFunction().conjunction);
            continue;
        }
        for (const TERM &term : atom.getParams()) {
            collect(term, occurring);
            if (isOrdinary(atom) && !literal.isNegative()) collect(term, bound);
        }
    }
    for (unsigned placeholder : occurring) {
        const XTERM_ENTRY &entry = entryOf(placeholder);
        TERM term = TERM::of(TERM::VARIABLE, placeholder);
        bool taken = std::ranges::find(bound, placeholder) != bound.end();
        if (taken && !entry.external)
            decompose(body, entry, term);
        else
            compose(body, entry, term);
    }
}

// Adds the variables of the term, and those inside a list or function term.
void gatherVariables(const TERM &term, std::vector<TERM> &variables) {
    if (term.isVar())
        variables.push_back(term);
    else if (isPlaceholder(term))
        for (const TERM &part : entryOf(term.getIndex()).arguments) gatherVariables(part, variables);
}

void replacePlaceholders(ATOM &atom) {
    forEachTerm(atom, [](TERM &term) { term = asVariable(term); });
}

std::string writtenText(const TERM &term);

std::string writtenList(const std::vector<TERM> &terms) {
    std::string text;
    for (const TERM &term : terms) text += (text.empty() ? "" : ",") + writtenText(term);
    return text;
}

// A variable by its name, a list or function term spelled out.
std::string writtenText(const TERM &term) {
    if (term.isVar()) {
        for (const auto &[name, index] : LocalVariables.names)
            if (index == term.getIndex()) return name;
        return "_";
    }
    if (!isPlaceholder(term)) {
        std::ostringstream text;
        text << term;
        return text.str();
    }
    const XTERM_ENTRY &entry = entryOf(term.getIndex());
    if (entry.name == "List") return "[" + writtenList(entry.arguments) + "]";
    if (entry.name == "LISTHT")
        return "[" + writtenText(entry.arguments[0]) + "|" + writtenText(entry.arguments[1]) + "]";
    return entry.name + "(" + writtenList(entry.arguments) + ")";
}

// Turns every variable and list or function term of the atom into a constant of its
// written text, so that the atom prints as it was written.
// An aggregate's guards print only as variables or numbers, so they keep their form.
void spellAsWritten(ATOM &atom) {
    auto spell = [](TERM &term) {
        if (term.isVar() || isPlaceholder(term)) term = TERM(std::string_view(writtenText(term)));
    };
    if (!atom.isAggregate()) {
        std::ranges::for_each(atom.getParams(), spell);
        return;
    }
    AGGREGATEFUNCTION &function = atom.getAggregate().getFunction();
    std::ranges::for_each(function.terms, spell);
    for (LITERAL &literal : function.conjunction) spellAsWritten(literal.getAtom());
}

DISJUNCTION asWritten(DISJUNCTION head) {
    std::ranges::for_each(head, spellAsWritten);
    return head;
}

CONJUNCTION asWritten(CONJUNCTION body) {
    for (LITERAL &literal : body) spellAsWritten(literal.getAtom());
    return body;
}

bool hasExternalAtom(const CONJUNCTION &body) {
    return std::ranges::any_of(body, [](const LITERAL &literal) {
        const ATOM &atom = literal.getAtom();
        if (atom.isAggregate()) return hasExternalAtom(atom.getAggregate().getFunction().conjunction);
        return atom.getType() == PREDICATE_NAMES::TYPE_XTERM_BUILTIN;
    });
}

}  // namespace

bool refuseExternalTerms(const DISJUNCTION *head, const CONJUNCTION &body, const char *opening,
                         const char *closing) {
    if (parser_settings.databaseSupport || (!hasXTerm && !hasExternalAtom(body))) return false;
    std::ostringstream message;
    message << "List terms, function terms and external built-ins are supported only with -DBSupport: "
            << opening;
    if (head) message << asWritten(*head) << (body.empty() ? "" : " :- ");
    message << asWritten(body) << closing;
    parserError(message.str().c_str());
    return true;
}

void rewriteXTerms(DISJUNCTION *head, CONJUNCTION &body) {
    spellOut(head, body);
    if (head) std::ranges::for_each(*head, replacePlaceholders);
    for (LITERAL &literal : body) replacePlaceholders(literal.getAtom());
    isSafeRewriting(body, true);
    hasXTerm = 0;
    XTermTable.clear();
}

void rewriteQuery(CONJUNCTION &query) {
    std::vector<TERM> variables;
    for (const LITERAL &literal : query)
        for (const TERM &term : literal.getAtom().getParams()) gatherVariables(term, variables);
    DISJUNCTION head{ATOM("aux___query", &variables, PREDICATE_NAMES::TYPE_UNDEF)};
    ATOM atom = head.front();
    rewriteXTerms(&head, query);
    newRule(RULE(std::move(head), std::make_unique<CONJUNCTION>(std::move(query))));
    query = CONJUNCTION();
    query.add(LITERAL(std::move(atom)));
}
