import QtQuick 2.15

// Keeps a list view's highlighted row on its tree model's current row.
//
// A click makes its row the model's current one without a word to the view
// (the model's index is set, rowIndexChanged is not emitted), so click()
// highlights the clicked row itself, before the model acts on the click.
// The program's choices come with rowIndexChanged. The view's currentIndex
// is never bound to the model's index: a click's assignment would end the
// binding, and the view would stop following the program.
//
// Not an Item, so the view it serves keeps its place among its parent's
// children.
QtObject {
    id: currentRow

    // The ListView and its QmlTreeProxyModel; the program may take the
    // model away first when it shuts down.
    property Item view
    property var model

    // A click on `row`; `payload`, when given, goes with it to the model.
    function click(row, modifiers, payload) {
        view.currentIndex = row;
        if (payload === undefined)
            model.onRowClicked(row, modifiers);
        else
            model.onRowClicked(row, modifiers, payload);
        follow();
    }

    function follow() {
        if (view)
            view.currentIndex = model ? model.index : -1;
    }

    property Connections choices: Connections {
        target: currentRow.model
        function onRowIndexChanged() { currentRow.follow(); }
    }

    Component.onCompleted: follow()
}
