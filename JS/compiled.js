// The script implementation the engine runs: a small model of the form
// (fields with their trigger scripts, events, the changed-field report)
// that the library's binding drives with short fixed texts. It reads the
// form from the global "jsonpdfinfo" when it starts.
var docViewer = { _pageNum: -1 };
var updatedFields = {};

function obj_2_json(obj) {
  return JSON.stringify(obj === undefined ? null : obj);
}

function ScriptEvent(kind, field, props) {
  this.name = kind;
  this.target = field;
  this.rc = true;
  this.change = '';
  this.value = '';
  this.selStart = 0;
  this.selEnd = 0;
  this.willCommit = false;
  if (props) {
    for (var k in props) {
      if (Object.prototype.hasOwnProperty.call(props, k)) this[k] = props[k];
    }
  }
}

var window = {
  Core: { Annotations: { Forms: { PDFJS: { Events: { Field: {
    create: function (kind, field, props) { return new ScriptEvent(kind, field, props); }
  } } } } } }
};

function FormField(info) {
  this.name = info.name;
  this.value = info.value === undefined ? '' : info.value;
  this.type = info.type || '';
  this.flags = info.flags || [];
  this.actions = info.actions || {};
  this.display = undefined;
}

FormField.prototype.setValue = function (value) {
  this.value = value === undefined || value === null ? '' : value;
  var entry = updatedFields[this.name] || {};
  entry.value = this.value;
  updatedFields[this.name] = entry;
};

FormField.prototype.getValue = function () { return this.value; };

// Runs the scripts of one trigger with the event as "event"; a failing
// script ends its trigger with rc false.
FormField.prototype.triggerAction = function (trigger, event) {
  var list = this.actions[trigger];
  if (!list) return;
  for (var i = 0; i < list.length; i++) {
    var script = list[i].javascript;
    if (typeof script !== 'string') continue;
    try {
      (new Function('event', 'getField', script))(event, getField);
    } catch (e) {
      event.rc = false;
      return;
    }
    if (event.rc === false) return;
  }
};

var annotationManager = {
  fieldManager: {
    fields: {},
    getField: function (name) {
      return Object.prototype.hasOwnProperty.call(this.fields, name) ? this.fields[name] : null;
    }
  }
};

function getField(name) { return annotationManager.fieldManager.getField(name); }

function loadDocument(text) {
  var info;
  try {
    info = JSON.parse(text);
  } catch (e) {
    return false;
  }
  var fields = {};
  var list = (info && info.fields) || [];
  for (var i = 0; i < list.length; i++) fields[list[i].name] = new FormField(list[i]);
  annotationManager.fieldManager.fields = fields;
  annotationManager.calculationOrder = (info && info.calculationOrder) || [];
  return true;
}

if (typeof jsonpdfinfo === 'string') loadDocument(jsonpdfinfo);
